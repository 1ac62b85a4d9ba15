#pragma once

#include <string_view>

// The page, the logo and the embedding worker, embedded into the program at build time from web/,
// with the page's gzip form and its strong entity tag (a quoted digest of its bytes).
namespace orvanta::web_assets {
extern const std::string_view indexHTML;
extern const std::string_view indexHTMLGzip;
extern const std::string_view indexHTMLTag;
extern const std::string_view logoPNG;
extern const std::string_view localAIWorkerJS;
}  // namespace orvanta::web_assets
