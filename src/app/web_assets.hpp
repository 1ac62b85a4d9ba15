#pragma once

#include <string_view>

// The page and the logo, embedded into the program at build time from web/.
namespace orvanta::web_assets {
extern const std::string_view indexHTML;
extern const std::string_view logoPNG;
}  // namespace orvanta::web_assets
