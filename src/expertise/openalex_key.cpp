/*
 * Tests a given OpenAlex key with one small author search, made in a single attempt.
 */
#include "expertise/openalex_key.hpp"

#include <fmt/format.h>

#include "core/services.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "expertise/openalex_records.hpp"
#include "json/decode.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {

Status validateOpenAlexKey(Fetcher& fetcher, std::string_view key) {
  std::string trimmed = trimSpace(key);
  if (trimmed.empty()) return fail("OpenAlex API key required");
  // Built here and not sent through openAlexGet, which would replace the key under test with the
  // fetcher's or the configured one.
  std::string url = serviceURL(Service::OpenAlex, "/authors") + "?" +
                    encodeQuery({{"api_key", trimmed},
                                 {"per_page", "1"},
                                 {"search", std::string(kHomeUniversityFullName)}});
  FetchReply reply = fetcher.getLimitTimeout(url, 1'048'576, std::chrono::seconds(8));
  if (reply.failed()) return fail(*reply.error);
  if (!reply.ok2xx()) return fail(fmt::format("OpenAlex HTTP {}", reply.status));
  // Only the form of the reply counts; a list without authors is accepted too.
  if (auto list = json::decodeJSON<oaAuthorList>(reply.text()); !list) {
    return fail(list.error().wrap("OpenAlex JSON"));
  }
  return {};
}

}  // namespace orvanta
