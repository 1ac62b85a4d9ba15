/*
 * Sends GET requests with an API key to OpenAlex and decodes the JSON replies into records. A
 * request runs from an openAlexGet overload through getInto to fetchBody, which has keyedURL set
 * the key and then repeats the request while the failure may pass. worksForAuthor adds a check
 * that the answer is as complete as its own count says. The requests share one piece of state, the
 * wait between attempts.
 */
#include "expertise/openalex_client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "core/api_keys.hpp"
#include "core/replaceable_wait.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "expertise/profile_summary.hpp"
#include "json/decode.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

constexpr int kAttempts = 3;
constexpr std::size_t kBodyLimit = 18'874'368;  // 18 MiB
constexpr auto kAttemptTimeout = std::chrono::seconds(8);
constexpr int kWorkYears = 10;
// Serves both as the per_page asked for and as the cap in worksShortfall, so the two cannot drift
// apart.
constexpr std::int64_t kWorksPerPage = 100;

// The wait before another attempt. A cancelled job wakes at once; its next
// attempts fail at once as well, so the request still ends with its error.
ReplaceableWait waitBetweenAttempts;

// A key of blanks counts as none and gives way to the configured one. The result may still be
// empty, which fetchBody turns into an error.
std::string requestKey(const Fetcher& fetcher) {
  std::string key = trimSpace(fetcher.openAlexKey());
  return key.empty() ? configuredOpenAlexKey() : key;
}

// The URL with api_key set to the key and the whole query re-encoded with
// its keys in order, so that one request always has one form (the fetcher's
// cache compares URLs). A URL that does not parse is named without its query.
Result<std::string> keyedURL(std::string_view url, const std::string& key) {
  auto parsed = parseURL(url);
  if (!parsed) {
    std::string_view shown = url.substr(0, url.find_first_of("?#"));
    return fail(fmt::format("parse {}: {}", quoteText(shown), parsed.error().text()));
  }
  auto pairs = parseQuery(parsed->query);
  // A key already in the caller's URL is dropped first, so the request carries exactly one
  // api_key.
  std::erase_if(pairs, [](const auto& pair) { return pair.first == "api_key"; });
  pairs.emplace_back("api_key", key);
  parsed->query = encodeQuery(std::move(pairs));
  parsed->hasQuery = true;
  return urlString(*parsed);
}

// Other statuses, such as 401 or 404, speak about the request itself, so repeating it would bring
// the same answer.
bool retryable(const FetchReply& reply) {
  return reply.failed() || reply.status == 429 || reply.status >= 500;
}

// A missing key or an unparsable URL ends here before anything is sent. If no attempt succeeds,
// the last one's error is returned: 503 followed by 404 reports the 404.
Result<Body> fetchBody(Fetcher& fetcher, std::string_view url) {
  std::string key = requestKey(fetcher);
  if (key.empty()) return fail(errOpenAlexKeyRequired());
  auto keyed = keyedURL(url, key);
  if (!keyed) return fail(keyed.error());
  Error last;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    FetchReply reply = fetcher.getLimitTimeout(*keyed, kBodyLimit, kAttemptTimeout);
    if (reply.ok2xx()) return reply.body;
    last = reply.failed() ? *reply.error : Error(fmt::format("OpenAlex HTTP {}", reply.status));
    if (!retryable(reply)) break;
    waitBetweenAttempts(fetcher.context(), std::chrono::seconds(attempt));
  }
  return fail(last);
}

template <class T>
Status getInto(Fetcher& fetcher, std::string_view url, T& target) {
  auto body = fetchBody(fetcher, url);
  if (!body) return fail(body.error());
  auto decoded = json::decodeJSON<T>(**body);
  if (!decoded) return fail(decoded.error().wrap("OpenAlex JSON"));
  // Written only after a full decode, so on any error the caller's record stays as it was.
  target = std::move(*decoded);
  return {};
}

// Why a works answer is no account of the author's works: it lacks its list
// or its count, or holds fewer distinct works than the count promises on its
// one page.
std::optional<Error> worksShortfall(const oaWorkList& list, std::string_view authorID) {
  // A null list differs from an empty one: an author with a count of 0 and an empty list passes.
  if (list.Results.isNull() || !list.Meta.Count) {
    return Error(fmt::format("OpenAlex answered the works of {} without {}", authorID,
                             list.Results.isNull() ? "results" : "meta.count"));
  }
  std::unordered_set<std::string> distinct;
  // A work listed twice counts once, and works without an id all fold into one entry.
  for (const oaWork& work : list.Results) distinct.insert(oaID(work.ID));
  // A count of 250 promises 100 works on this page, so 99 distinct ones are a shortfall; a count
  // of 40 promises all 40.
  const auto promised = std::min<std::int64_t>(*list.Meta.Count, kWorksPerPage);
  const auto received = static_cast<std::int64_t>(distinct.size());
  if (received >= promised) return std::nullopt;
  return Error(
      fmt::format("OpenAlex answered {} of {} works of {}", received, *list.Meta.Count, authorID));
}

}  // namespace

Error errOpenAlexKeyRequired() { return Error("OpenAlex API key required"); }

Error errAuthorNoMatch() { return Error("author no match", ErrorKind::AuthorNoMatch); }

Error authorNoMatchError(std::string_view provider, std::string_view personName,
                         std::string_view detail) {
  std::string text = trimSpace(detail);
  if (text.empty()) text = "no author identity met the confidence threshold";
  Error cause = errAuthorNoMatch();
  cause.message = fmt::format("{}: {} · {} · {}", cause.message, provider, personName, text);
  return cause;
}

std::string oaID(std::string_view id) {
  std::string_view trimmed = id;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return std::string(id);
  return std::string(id.substr(slash + 1));
}

// No key is added here; keyedURL sets it when the request is sent, so these URLs can be compared
// by their text alone.
std::string openAlexURL(std::string_view path,
                        std::vector<std::pair<std::string, std::string>> query) {
  return serviceURL(Service::OpenAlex, path) + "?" + encodeQuery(std::move(query));
}

Status openAlexGet(Fetcher& f, std::string_view url, oaWorkList& t) { return getInto(f, url, t); }
Status openAlexGet(Fetcher& f, std::string_view url, oaAuthorList& t) { return getInto(f, url, t); }
Status openAlexGet(Fetcher& f, std::string_view url, oaInstitutionList& t) {
  return getInto(f, url, t);
}
Status openAlexGet(Fetcher& f, std::string_view url, oaAuthor& t) { return getInto(f, url, t); }

Result<std::vector<oaWork>> worksForAuthor(Fetcher& fetcher, std::string_view authorID) {
  // In 2025 this asks for works from 2015-01-01 on.
  std::string filter = fmt::format("authorships.author.id:{},from_publication_date:{}-01-01",
                                   oaID(authorID), currentYear() - kWorkYears);
  std::string url = openAlexURL(
      "/works", {{"filter", filter},
                 {"sort", "publication_date:desc"},
                 {"per_page", std::to_string(kWorksPerPage)},
                 {"select",
                  "id,title,publication_year,doi,cited_by_count,abstract_inverted_index,topics,"
                  "primary_location,authorships"}});
  oaWorkList list;
  if (auto got = openAlexGet(fetcher, url, list); !got) return fail(got.error());
  if (auto missing = worksShortfall(list, oaID(authorID))) return fail(*missing);
  return std::move(list.Results);
}

void setOpenAlexWaitForTesting(OpenAlexWait wait) { waitBetweenAttempts.replace(std::move(wait)); }

}  // namespace orvanta
