#include "app/closed_query_route.hpp"

#include <cstdint>
#include <string>
#include <tuple>

#include "core/app.hpp"
#include "core/connectivity.hpp"
#include "core/input_limits.hpp"
#include "core/log.hpp"
#include "core/write_json.hpp"
#include "json/decode.hpp"
#include "refresh/closed_query.hpp"

namespace orvanta {
namespace {

struct QueryClosedBody {
  std::string Keyword{};
  std::string Sponsor{};
  std::int64_t Limit = 0;
};

inline constexpr auto jsonFields(json::Tag<QueryClosedBody>) {
  using R = QueryClosedBody;
  using json::field;
  return std::tuple{field("keyword", &R::Keyword), field("sponsor", &R::Sponsor),
                    field("limit", &R::Limit)};
}

// The page asks for 600 hits with a keyword and 400 without; an unset or
// non-positive limit takes the smaller.
constexpr std::int64_t kDefaultLimit = 400;

}  // namespace

void handleQueryClosed(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (!requireInternet(app, reply)) return;
  auto body = json::decodeRequestBody<QueryClosedBody>(req.body);
  if (!body) {
    replyText(reply, 400, "invalid request");
    return;
  }
  // The keyword is kept in each hit's query terms.
  if (auto problem = firstTextProblem({{"keyword", TextKind::Line, body->Keyword},
                                       {"sponsor", TextKind::Line, body->Sponsor}})) {
    replyText(reply, 400, *problem);
    return;
  }
  const std::int64_t limit = body->Limit > 0 ? body->Limit : kDefaultLimit;
  auto result = queryClosedOpportunities(app, body->Keyword, body->Sponsor, limit);
  if (!result) {
    // A failed search is the outside service's failure; a failed save is ours.
    const bool saving = result.error().step == ClosedQueryFailure::Step::Save;
    if (saving) ORV_LOG("save failed: {}", result.error().error.text());
    replyText(reply, saving ? 500 : 502, result.error().error.text());
    return;
  }
  writeJSON(reply, *result);
}

}  // namespace orvanta
