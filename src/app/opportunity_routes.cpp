#include "app/opportunity_routes.hpp"

#include <fmt/format.h>

#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/app.hpp"
#include "core/connectivity.hpp"
#include "core/dates.hpp"
#include "core/input_limits.hpp"
#include "core/text.hpp"
#include "core/user_edit.hpp"
#include "core/write_json.hpp"
#include "json/decode.hpp"
#include "refresh/opportunity_tags.hpp"
#include "refresh/verify.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kVerifyRefused =
    "could not start verification; another refresh/validation may be running or the "
    "opportunity no longer exists";

struct IdBody {
  std::string ID{};
};
inline constexpr auto jsonFields(json::Tag<IdBody>) {
  return std::tuple{json::field("id", &IdBody::ID)};
}

using TagList = Presence<std::vector<std::string>>;

// The marks of a request; an absent or null member changes nothing. `tags`
// replaces the stored list; `addTags` and `removeTags` change it, so that a
// tag another tab stored since this one read the list stays.
struct OpportunityMetaBody {
  std::string ID{};
  Presence<bool> Priority{};
  Presence<bool> CountdownPinned{};
  TagList Tags{}, AddTags{}, RemoveTags{};
};
inline constexpr auto jsonFields(json::Tag<OpportunityMetaBody>) {
  using R = OpportunityMetaBody;
  using json::field;
  return std::tuple{field("id", &R::ID),
                    field("priority", &R::Priority),
                    field("countdownPinned", &R::CountdownPinned),
                    field("tags", &R::Tags),
                    field("addTags", &R::AddTags),
                    field("removeTags", &R::RemoveTags)};
}

struct NewsMetaBody {
  std::string ID{};
  Presence<bool> Priority{};
  TagList Tags{}, AddTags{}, RemoveTags{};
};
inline constexpr auto jsonFields(json::Tag<NewsMetaBody>) {
  using R = NewsMetaBody;
  using json::field;
  return std::tuple{field("id", &R::ID), field("priority", &R::Priority), field("tags", &R::Tags),
                    field("addTags", &R::AddTags), field("removeTags", &R::RemoveTags)};
}

struct OpportunityMetaReply {
  bool Ok = true;
  Opportunity Record{};
};
inline constexpr auto jsonFields(json::Tag<OpportunityMetaReply>) {
  return std::tuple{json::field("ok", &OpportunityMetaReply::Ok),
                    json::field("opportunity", &OpportunityMetaReply::Record)};
}

struct NewsMetaReply {
  bool Ok = true;
  NewsItem Record{};
};
inline constexpr auto jsonFields(json::Tag<NewsMetaReply>) {
  return std::tuple{json::field("ok", &NewsMetaReply::Ok),
                    json::field("news", &NewsMetaReply::Record)};
}

// The trimmed id of a body that decodes, or nothing after answering 400.
template <class Body>
std::optional<Body> readIdBody(const Request& req, Reply& reply) {
  auto body = json::decodeRequestBody<Body>(req.body);
  if (!body || trimSpace(body->ID).empty()) {
    replyText(reply, 400, "id required");
    return std::nullopt;
  }
  body->ID = trimSpace(body->ID);
  return std::move(*body);
}

// The sent tags replace the stored ones, so each must be a tag: a blank one
// would be dropped and could clear them; one with a control character, or
// written to read backwards, is no name. Either is refused, named, rather
// than stored.
std::optional<std::string> tagsProblem(std::string_view member, const TagList& given) {
  if (!given.value) return std::nullopt;
  const std::vector<std::string>& tags = *given.value;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const std::string at = fmt::format("{}[{}]", member, i);
    if (isBlank(tags[i])) return at + " must not be blank";
    if (auto problem = textProblem(TextKind::Name, at, tags[i])) return problem;
  }
  return std::nullopt;
}

// A list to replace the tags and a change of them in one request contradict
// each other: which one the user meant cannot be told.
template <class Body>
std::optional<std::string> tagMembersProblem(const Body& body) {
  if (body.Tags.value && (body.AddTags.value || body.RemoveTags.value)) {
    return "send tags, or addTags and removeTags, not both";
  }
  if (auto problem = tagsProblem("tags", body.Tags)) return problem;
  if (auto problem = tagsProblem("addTags", body.AddTags)) return problem;
  return tagsProblem("removeTags", body.RemoveTags);
}

// The body of a mark route: the id read as for every id route, then the
// marks, a member or tag that cannot be read refused by name ("tags[1] must
// be a string, not null"). Nothing after answering 400.
template <class Body>
std::optional<Body> readMarkBody(const Request& req, Reply& reply) {
  auto id = readIdBody<IdBody>(req, reply);
  if (!id) return std::nullopt;
  auto body = json::decodeRequestBody<Body>(req.body);
  std::optional<std::string> problem =
      body ? tagMembersProblem(*body) : json::requestMemberProblem<Body>(req.body);
  if (problem || !body) {
    replyText(reply, 400, problem.value_or("id required"));
    return std::nullopt;
  }
  body->ID = id->ID;
  return std::move(*body);
}

// A mark and the time it was first set: a repeated "true" keeps the first time.
void setMark(const Presence<bool>& given, bool& mark, std::string& markedAt) {
  if (!given.value) return;
  mark = *given.value;
  if (!mark) {
    markedAt.clear();
  } else if (markedAt.empty()) {
    markedAt = nowISO();
  }
}

template <class Body>
void setTags(const Body& body, List<std::string>& tags) {
  if (body.Tags.value) {
    tags = normalizeOpportunityTags(*body.Tags.value);
  } else if (body.AddTags.value || body.RemoveTags.value) {
    tags = changeOpportunityTags(tags, body.AddTags.value.value_or(std::vector<std::string>{}),
                                 body.RemoveTags.value.value_or(std::vector<std::string>{}));
  }
}

void applyMarks(const OpportunityMetaBody& body, Opportunity& record) {
  setMark(body.Priority, record.Priority, record.PriorityAt);
  setMark(body.CountdownPinned, record.CountdownPinned, record.CountdownPinnedAt);
  setTags(body, record.Tags);
}

void applyMarks(const NewsMetaBody& body, NewsItem& record) {
  setMark(body.Priority, record.Priority, record.PriorityAt);
  setTags(body, record.Tags);
}

// The first record with exactly this id, or nullptr.
template <class Record>
Record* findByID(List<Record>& records, const std::string& id) {
  for (Record& record : records)
    if (record.ID == id) return &record;
  return nullptr;
}

// The shared steps of the mark routes: read the body, mark the first record
// with exactly that id under the write lock, save (a failed save takes the
// marks back). The record as marked, or nothing after answering the failure. Marks are not matching
// inputs, so matching is not marked pending.
template <class Body, class Record>
std::optional<Record> markRecord(App& app, const Request& req, Reply& reply,
                                 List<Record> State::*records, std::string_view notFound) {
  if (!requirePost(req, reply)) return std::nullopt;
  auto body = readMarkBody<Body>(req, reply);
  if (!body) return std::nullopt;
  UserEdit edit(app);
  std::optional<Record> before, marked;
  edit.apply([&](State& state) {
    if (Record* record = findByID(state.*records, body->ID)) {
      before = *record;
      applyMarks(*body, *record);
      marked = *record;
    }
  });
  if (!marked) {
    replyText(reply, 404, notFound);
    return std::nullopt;
  }
  auto undo = [&](State& state) {
    if (Record* record = findByID(state.*records, body->ID)) copyUserMarks(*before, *record);
  };
  if (!edit.saveOrUndo(reply, undo)) return std::nullopt;
  return marked;
}

}  // namespace

void handleVerifyOpportunity(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  if (!requireInternet(app, reply)) return;
  auto body = readIdBody<IdBody>(req, reply);
  if (!body) return;
  if (!startVerifyOpportunity(app, body->ID)) {
    replyText(reply, 409, kVerifyRefused);
    return;
  }
  writeJSON(reply, StartedReply{true});
}

void handleOpportunityMeta(App& app, const Request& req, Reply& reply) {
  auto record = markRecord<OpportunityMetaBody>(app, req, reply, &State::Opportunities,
                                                "opportunity not found");
  if (record) writeJSON(reply, OpportunityMetaReply{.Record = std::move(*record)});
}

void handleNewsMeta(App& app, const Request& req, Reply& reply) {
  auto record = markRecord<NewsMetaBody>(app, req, reply, &State::News, "funding signal not found");
  if (record) writeJSON(reply, NewsMetaReply{.Record = std::move(*record)});
}

}  // namespace orvanta
