/*
 * Serves the requests that add, edit or delete an award and the one that rejects a person link. A
 * body is read and its fields are checked before the state is touched. The change then runs inside
 * a UserEdit's apply, where list changes go through a StateUndo and the people concerned are put
 * on an EditedPeopleMark. After apply, settleAndSave takes that undo, and a success reply is
 * written only when it returns true. A refusal found inside apply comes out as a value and is
 * answered afterwards, with the ledger unchanged.
 */
#include "funding/funded_project_edit.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <tuple>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/input_limits.hpp"
#include "core/state_undo.hpp"
#include "core/text.hpp"
#include "core/user_edit.hpp"
#include "core/write_json.hpp"
#include "funding/edited_award_links.hpp"
#include "funding/funded_project_key.hpp"
#include "funding/ledger_filters.hpp"
#include "funding/project_dates.hpp"
#include "json/decode.hpp"
#include "matching/matching_pending.hpp"
#include "roster/roster_checks.hpp"

namespace orvanta {

namespace {

// Every key may be left out. A key absent from a PUT keeps the stored value,
// so a client that sends part of a record does not wipe the rest.
struct fundedProjectEditRequest {
  // Plain text and not a Presence, so nullMemberProblem passes it over. An edit refuses a blank
  // one through hasID; an add only checks its length and makes an id of its own.
  std::string ID{};
  // Three cases are told apart: left out, null and a value. Null is refused by fieldProblem before
  // the put functions run, so for them a present member has a value.
  Presence<std::string> Title, Sponsor, Agency, Program, AwardNumber, ProjectNumber;
  // Read as any JSON number, so that a fraction or an amount past the bound
  // is refused naming its field rather than as an unreadable body.
  Presence<double> AwardAmount, AttributedAmount, LatestFYAmount;
  Presence<std::string> StartDate, EndDate, Status, Organization;
  Presence<bool> AtQRU;
  Presence<std::string> Abstract, Source, SourceURL, Notes;
  // On an edit an empty list takes the links away, while a list left out keeps them.
  Presence<SentAwardLinks> Faculty;
};

// The order of the rows counts: nullMemberProblem walks this table and reports the first null it
// meets, by the key given here.
inline constexpr auto jsonFields(json::Tag<fundedProjectEditRequest>) {
  using R = fundedProjectEditRequest;
  using json::field;
  return std::tuple{
      field("id", &R::ID),
      field("title", &R::Title),
      field("sponsor", &R::Sponsor),
      field("agency", &R::Agency),
      field("program", &R::Program),
      field("awardNumber", &R::AwardNumber),
      field("projectNumber", &R::ProjectNumber),
      field("awardAmount", &R::AwardAmount),
      field("attributedAmount", &R::AttributedAmount),
      field("latestFYAmount", &R::LatestFYAmount),
      field("startDate", &R::StartDate),
      field("endDate", &R::EndDate),
      field("status", &R::Status),
      field("organization", &R::Organization),
      field("atQru", &R::AtQRU),
      field("abstract", &R::Abstract),
      field("source", &R::Source),
      field("sourceUrl", &R::SourceURL),
      field("notes", &R::Notes),
      field("faculty", &R::Faculty),
  };
}

// A member left out reads as empty text. The handler refuses an empty project or person id; the
// reason may stay empty.
struct rejectFundedProjectMatchRequest {
  std::string ProjectID{};
  std::string FacultyID{};
  std::string Reason{};
};

inline constexpr auto jsonFields(json::Tag<rejectFundedProjectMatchRequest>) {
  using R = rejectFundedProjectMatchRequest;
  using json::field;
  return std::tuple{field("projectId", &R::ProjectID), field("facultyId", &R::FacultyID),
                    field("reason", &R::Reason)};
}

// Carries the whole record, so the client also gets what the server filled in, such as the id of a
// new award, a derived status and UpdatedAt.
struct FundedProjectReply {
  bool Ok = true;
  FundedProject Project{};
};
inline constexpr auto jsonFields(json::Tag<FundedProjectReply>) {
  using R = FundedProjectReply;
  return std::tuple{json::field("ok", &R::Ok), json::field("project", &R::Project)};
}

// Rejected is the key made by rejectedFundedMatchKey from source, external id and person, not the
// id of the project.
struct RejectedReply {
  bool Ok = true;
  std::string Rejected{};
};
inline constexpr auto jsonFields(json::Tag<RejectedReply>) {
  using R = RejectedReply;
  return std::tuple{json::field("ok", &R::Ok), json::field("rejected", &R::Rejected)};
}

// Left out, null and blank all come out as empty text, so a caller that must tell them apart looks
// at present first, as putText does.
std::string sentText(const Presence<std::string>& sent) {
  return trimSpace(sent.value.value_or(""));
}

// A value that was not sent reads as the zero value of its type: 0, false or an empty list. An add
// without a faculty member therefore asks for no links.
template <class T>
T sentValue(const Presence<T>& sent) {
  return sent.value.value_or(T{});
}

// The text before trimming, so the length checks see what was sent, outer spaces included. The
// view points into the request, which must outlive it.
std::string_view sentRaw(const Presence<std::string>& sent) {
  return sent.value ? std::string_view(*sent.value) : std::string_view();
}

// The first text of an edit that is too long, as the 400 names it.
std::optional<std::string> textProblem(const fundedProjectEditRequest& b) {
  using enum TextKind;
  if (auto problem = firstTextProblem({{"id", Line, b.ID},
                                       {"title", Line, sentRaw(b.Title)},
                                       {"sponsor", Line, sentRaw(b.Sponsor)},
                                       {"agency", Line, sentRaw(b.Agency)},
                                       {"program", Line, sentRaw(b.Program)},
                                       {"awardNumber", Line, sentRaw(b.AwardNumber)},
                                       {"projectNumber", Line, sentRaw(b.ProjectNumber)},
                                       {"startDate", Line, sentRaw(b.StartDate)},
                                       {"endDate", Line, sentRaw(b.EndDate)},
                                       {"status", Line, sentRaw(b.Status)},
                                       {"organization", Line, sentRaw(b.Organization)},
                                       {"source", Line, sentRaw(b.Source)},
                                       {"sourceUrl", Line, sentRaw(b.SourceURL)},
                                       {"abstract", Long, sentRaw(b.Abstract)},
                                       {"notes", Long, sentRaw(b.Notes)}})) {
    return problem;
  }
  // No list means no links to check; a list sent as null has already been refused by
  // nullMemberProblem.
  if (!b.Faculty.value) return std::nullopt;
  for (const SentAwardLink& link : *b.Faculty.value) {
    if (auto problem = firstTextProblem(
            {{"facultyId", Line, sentRaw(link.FacultyID)}, {"role", Line, link.Role}})) {
      return problem;
    }
  }
  return std::nullopt;
}

// The amounts an edit sends, by the names messages give them.
constexpr std::pair<std::string_view, Presence<double> fundedProjectEditRequest::*> kAmounts[] = {
    {"awardAmount", &fundedProjectEditRequest::AwardAmount},
    {"attributedAmount", &fundedProjectEditRequest::AttributedAmount},
    {"latestFYAmount", &fundedProjectEditRequest::LatestFYAmount}};

// An amount past the bound or with a fraction, naming the field.
std::optional<std::string> amountProblem(const fundedProjectEditRequest& b) {
  // Both this check and unreadableNumberProblem run over kAmounts, so a further amount needs a row
  // there to be covered by either.
  for (const auto& [field, member] : kAmounts) {
    const Presence<double>& sent = b.*member;
    if (!sent.value) continue;
    if (auto problem = moneyProblem(field, *sent.value)) return problem;
  }
  return std::nullopt;
}

// A body the parser refused for a number it cannot hold (1e999, 2^64): the
// amount's or link's field named. Nothing for any other unreadable body.
std::optional<std::string> unreadableNumberProblem(std::string_view body) {
  auto bad = json::findUnreadableNumber(body);
  if (!bad) return std::nullopt;
  // Keys are compared without regard to ASCII case, and the message uses the table's spelling: a
  // body with "AWARDAMOUNT": 1e999 is answered about awardAmount.
  for (const auto& [field, member] : kAmounts) {
    if (json::equalsIgnoringAsciiCase(field, bad->key)) return moneyProblem(field, bad->value);
  }
  if (json::equalsIgnoringAsciiCase("confidence", bad->key)) {
    return notANumberProblem("confidence");
  }
  // The number belongs to some other key; unreadableBodyProblem then goes on to look for a member
  // of the wrong type.
  return std::nullopt;
}

// Only an absolute http(s) address may be linked as the official record.
std::optional<std::string> sourceURLProblem(const fundedProjectEditRequest& b) {
  auto why = validateOptionalHTTPURL(sentRaw(b.SourceURL));
  if (!why) return std::nullopt;
  return "source URL: " + *why;
}

// The first member sent as null, which would otherwise store no date, $0, an
// empty text or no people: a value the user never gave.
std::optional<std::string> nullMemberProblem(const fundedProjectEditRequest& b) {
  std::optional<std::string> problem;
  // Instantiated for each row of the field table with that member's type, so a member added to
  // jsonFields is covered without a change here. The requires test leaves out id, a plain string
  // without isNull.
  auto check = [&](const auto& field) {
    const auto& sent = b.*(field.member);
    if constexpr (requires { sent.isNull(); }) {
      using Taken = typename decltype(sent.value)::value_type;
      // Once a problem is set the remaining rows return at once, so with title and sponsor both
      // null the answer names title.
      if (problem || !sent.isNull()) return;
      problem = json::nullValueProblem(std::string(field.key), json::expectedTypeName<Taken>());
    }
  };
  std::apply([&](const auto&... field) { (check(field), ...); },
             jsonFields(json::Tag<fundedProjectEditRequest>{}));
  return problem;
}

// A title sent blank: an award is known by its title, on an edit as on an add.
std::optional<std::string> blankTitleProblem(const fundedProjectEditRequest& b) {
  // Only a title that was sent is judged, since an edit without the key keeps the stored one.
  if (b.Title.present && sentText(b.Title).empty()) return "title required";
  return std::nullopt;
}

// Nulls are looked for first because the later checks cannot see them: amountProblem skips an
// amount without a value, and textProblem takes a null text for an empty one.
std::optional<std::string> fieldProblem(const fundedProjectEditRequest& b) {
  if (auto problem = nullMemberProblem(b)) return problem;
  if (b.Faculty.value) {
    if (auto problem = nullAwardLinkProblem(*b.Faculty.value)) return problem;
  }
  if (auto problem = blankTitleProblem(b)) return problem;
  if (auto problem = textProblem(b)) return problem;
  if (auto problem = amountProblem(b)) return problem;
  return sourceURLProblem(b);
}

using Completeness = bool (*)(const fundedProjectEditRequest&);

// Why a body that cannot be read was refused, when a member is at fault: a
// number the parser refuses (1e999, NaN), or a member of the wrong type.
std::optional<std::string> unreadableBodyProblem(std::string_view body) {
  // The number is looked for before the member types, so a number too large to hold is reported as
  // such and not as a wrong type.
  if (auto problem = unreadableNumberProblem(json::firstJSONValue(body))) return problem;
  return json::requestMemberProblem<fundedProjectEditRequest>(body);
}

// The body of an add or an edit, or nothing after answering 400: the member
// at fault when one is, else `required` when the body cannot be read or is
// not complete, else its first field's problem.
std::optional<fundedProjectEditRequest> readEditBody(const Request& req, Reply& reply,
                                                     std::string_view required,
                                                     Completeness complete) {
  auto body = json::decodeRequestBody<fundedProjectEditRequest>(req.body);
  std::optional<std::string> problem;
  if (!body) {
    problem = unreadableBodyProblem(req.body);
  } else if (complete(*body)) {
    // Reached only with a complete body, so a PUT without an id is told "id required" even when
    // one of its amounts is past the bound as well.
    problem = fieldProblem(*body);
    if (!problem) return std::move(*body);
  }
  // No problem is set when the body is incomplete, or unreadable with no member to blame; the
  // reply is then the required text.
  replyText(reply, 400, problem.value_or(std::string(required)));
  return std::nullopt;
}

// A present key replaces the field (an empty value empties it); an absent
// key keeps it.
void putText(std::string& field, const Presence<std::string>& sent) {
  // Notes sent as two spaces are trimmed and empty the field; notes left out of the request stay
  // as stored.
  if (sent.present) field = sentText(sent);
}
template <class T>
void putValue(T& field, const Presence<T>& sent) {
  if (sent.present) field = sentValue(sent);
}
// A checked amount: whole dollars within the bound.
void putAmount(std::int64_t& field, const Presence<double>& sent) {
  // The cast would drop a fraction and is undefined for a value outside the integer's range, so
  // amountProblem has to run first. A sent 2500.0 is stored as 2500.
  if (sent.present) field = static_cast<std::int64_t>(sentValue(sent));
}
void putDate(std::string& field, const Presence<std::string>& sent) {
  // Dates go through canonicalProjectDate and not just trimming; newManualProject derives a status
  // from the end date in this stored form.
  if (sent.present) field = canonicalProjectDate(sent.value.value_or(""));
}

// The fields an add and an edit set alike.
void applyCommonFields(FundedProject& p, const fundedProjectEditRequest& body) {
  // Source and the links are not set here, because an add and an edit treat them differently: a
  // blank source takes a default on an add and keeps the stored one on an edit.
  putText(p.Title, body.Title);
  putText(p.Sponsor, body.Sponsor);
  putText(p.Agency, body.Agency);
  putText(p.Program, body.Program);
  putText(p.AwardNumber, body.AwardNumber);
  putText(p.ProjectNumber, body.ProjectNumber);
  putAmount(p.AwardAmount, body.AwardAmount);
  putAmount(p.AttributedAmount, body.AttributedAmount);
  putAmount(p.LatestFYAmount, body.LatestFYAmount);
  putDate(p.StartDate, body.StartDate);
  putDate(p.EndDate, body.EndDate);
  putText(p.Status, body.Status);
  putText(p.Organization, body.Organization);
  putValue(p.AtQRU, body.AtQRU);
  putText(p.Abstract, body.Abstract);
  putText(p.SourceURL, body.SourceURL);
  putText(p.Notes, body.Notes);
}

// Returns the first record with the id, or null. The pointer leads into the ledger's vector, so it
// is good only under the lock and until a record is added to or removed from that list.
FundedProject* findProject(State& state, std::string_view id) {
  auto it = std::ranges::find(state.FundedProjects, id, &FundedProject::ID);
  return it == state.FundedProjects.end() ? nullptr : &*it;
}

// The time in nanoseconds is part of the hashed text, so two awards entered with the same title
// and award number still get different ids.
std::string manualProjectID(const fundedProjectEditRequest& body) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now().time_since_epoch()).count();
  return "manual-award-" + stableID({body.Title.value.value_or(""),
                                     body.AwardNumber.value.value_or(""), std::to_string(ns)});
}

// Builds the record from an empty one, so fields left out of the request keep their defaults. The
// caller has already checked the body and resolved the links.
FundedProject newManualProject(const fundedProjectEditRequest& body,
                               List<FundedProjectFacultyRole> links) {
  // Manual has effects later on: deleting such an award leaves no tombstone, and its person links
  // cannot be rejected, only edited.
  FundedProject p{.Manual = true, .UserEdited = true};
  p.ID = manualProjectID(body);
  applyCommonFields(p, body);
  p.Source = sentText(body.Source);
  // Has to follow applyCommonFields, which sets both the status and the end date read here. A
  // status the user sent wins over the derived one.
  if (p.Status.empty()) p.Status = projectStatusFromEnd(p.EndDate);
  if (p.Source.empty()) p.Source = "Manual / verified source";
  p.Faculty = std::move(links);
  p.CreatedAt = p.UpdatedAt = nowISO();
  return p;
}

// Under an award edit's write lock: reports the people's changed award
// evidence to matching when the state holds opportunities, so that the
// edit's save holds the mark; starts no run.
void markAwardEditLocked(App& app, EditedPeopleMark& mark, const std::vector<std::string>& ids,
                         std::string_view reason, StateUndo& undo) {
  if (!app.state.Opportunities.empty()) mark.markLocked(app, ids, reason, undo);
}

// Completeness test for an add: a title left out, null or blank fails alike.
bool hasTitle(const fundedProjectEditRequest& b) { return !sentText(b.Title).empty(); }
bool hasID(const fundedProjectEditRequest& b) { return !isBlank(b.ID); }

// A refusal found under the lock, before anything changed.
struct Refusal {
  int status;
  std::string text;
};

// The links a new award stores, read under the read lock of mu.
Result<List<FundedProjectFacultyRole>> newAwardLinks(App& app, const SentAwardLinks& sent) {
  std::shared_lock lock(app.mu);
  // The empty stored list leaves no link to keep as it was, so a link on a new award has to be to
  // a person on the roster.
  return editedAwardLinksLocked(sent, app.state.Faculty, {});
}

// Checks the body, resolves the links and builds the record before the edit starts. newAwardLinks
// has let go of its shared lock by the time user.apply runs, and the reply is written from the
// local record, not from the state.
void addProject(App& app, const Request& req, Reply& reply) {
  auto body = readEditBody(req, reply, "title required", hasTitle);
  if (!body) return;
  auto links = newAwardLinks(app, sentValue(body->Faculty));
  if (!links) return replyText(reply, 400, links.error().text());
  FundedProject project = newManualProject(*body, std::move(*links));
  UserEdit user(app);
  StateUndo undo;
  EditedPeopleMark mark;
  user.apply([&](State& s) {
    undo.append(s, &State::FundedProjects, project);
    markAwardEditLocked(app, mark, fundedProjectFacultyIDs({project}), "funded project added",
                        undo);
  });
  if (!mark.settleAndSave(app, user, undo, reply)) return;
  writeJSON(reply, FundedProjectReply{.Project = project});
}

// Works on a copy: the stored record is replaced only after the last possible refusal, so a 404 or
// 400 leaves the ledger as it was. The copy is declared outside the lambda because the reply is
// written from it once the lock is gone.
void editProject(App& app, const Request& req, Reply& reply) {
  auto body = readEditBody(req, reply, "id required", hasID);
  if (!body) return;
  FundedProject after;
  UserEdit user(app);
  StateUndo undo;
  EditedPeopleMark mark;
  std::optional<Refusal> refusal = user.apply([&](State& s) -> std::optional<Refusal> {
    FundedProject* p = findProject(s, body->ID);
    if (!p) return Refusal{404, "project not found"};
    const FundedProject& before = *p;
    after = before;
    if (body->Faculty.present) {
      // The list can be dereferenced because fieldProblem refused a null one. The stored links are
      // passed along so that unchanged ones are kept whole.
      auto links = editedAwardLinksLocked(*body->Faculty.value, s.Faculty, before.Faculty);
      if (!links) return Refusal{400, links.error().text()};
      after.Faculty = std::move(*links);
    }
    applyCommonFields(after, *body);
    // A blank source keeps the stored one instead of emptying it, unlike the fields set through
    // putText.
    if (!sentText(body->Source).empty()) after.Source = sentText(body->Source);
    after.UserEdited = true;
    after.UpdatedAt = nowISO();
    // Taken from both versions, so people who lost the award are marked as well as those who
    // gained it: links to f1 and f2 edited to f2 and f3 cover f1, f2 and f3. It must run before
    // the replace, since before refers to the record in the ledger.
    std::vector<std::string> people = fundedProjectFacultyIDs({before, after});
    // The distance from the start of the vector is the record's index.
    undo.replace(s, &State::FundedProjects, static_cast<std::size_t>(p - s.FundedProjects.data()),
                 after);
    markAwardEditLocked(app, mark, people, "funded project updated", undo);
    return std::nullopt;
  });
  if (refusal) return replyText(reply, refusal->status, refusal->text);
  if (!mark.settleAndSave(app, user, undo, reply)) return;
  writeJSON(reply, FundedProjectReply{.Project = after});
}

// Removes the records with the id and leaves a tombstone for those that came from a source, so
// that a later refresh does not bring them back.
void deleteProject(App& app, const Request& req, Reply& reply) {
  const std::string id = trimSpace(req.queryValue("id"));
  if (id.empty()) return replyText(reply, 400, "id required");
  UserEdit user(app);
  StateUndo undo;
  EditedPeopleMark mark;
  const bool found = user.apply([&](State& s) {
    std::vector<FundedProject> removed;
    // Copied before the removal, because the tombstone keys and the person ids are still needed
    // from the records afterwards.
    std::ranges::copy_if(s.FundedProjects, std::back_inserter(removed),
                         [&](const FundedProject& p) { return p.ID == id; });
    if (removed.empty()) return false;
    undo.removeWhere(s, &State::FundedProjects, [&](const FundedProject& p) { return p.ID == id; });
    for (const FundedProject& p : removed) {
      // A manual award comes from no source, so no refresh could return it and it needs no
      // tombstone.
      if (p.Manual) continue;
      std::string key = fundedProjectSourceKey(p);
      // The list is searched again for each record, so two removed records with the same key add
      // it once.
      if (std::ranges::find(s.DeletedFundedProjectKeys, key) == s.DeletedFundedProjectKeys.end()) {
        undo.append(s, &State::DeletedFundedProjectKeys, std::move(key));
      }
    }
    markAwardEditLocked(app, mark, fundedProjectFacultyIDs(removed), "funded project deleted",
                        undo);
    return true;
  });
  if (!found) return replyText(reply, 404, "project not found");
  if (!mark.settleAndSave(app, user, undo, reply)) return;
  writeJSON(reply, OkReply{});
}

// Builds the key of each stored rejection with the same function as the new one, so both sides of
// the comparison have the same form.
bool holdsRejection(const State& s, const std::string& key) {
  return std::ranges::any_of(
      s.RejectedFundedProjectMatches, [&](const RejectedFundedProjectMatch& r) {
        return rejectedFundedMatchKey(r.Source, r.SourceExternalID, r.FacultyID) == key;
      });
}

}  // namespace

// Collects the ids in record and link order and then drops repeats. Links without a person id are
// skipped, as there is nobody to mark for them.
std::vector<std::string> fundedProjectFacultyIDs(const std::vector<FundedProject>& records) {
  std::vector<std::string> ids;
  for (const FundedProject& record : records) {
    for (const FundedProjectFacultyRole& link : record.Faculty) {
      if (!link.FacultyID.empty()) ids.push_back(link.FacultyID);
    }
  }
  return uniqueStrings(ids);
}

// Dispatches on the exact method name. OPTIONS is answered by answeredOptions; a method that is
// none of these gets 405 with the allowed ones in the Allow header.
void handleFundedProject(App& app, const Request& req, Reply& reply) {
  if (req.method == "POST") return addProject(app, req, reply);
  if (req.method == "PUT") return editProject(app, req, reply);
  if (req.method == "DELETE") return deleteProject(app, req, reply);
  constexpr std::string_view allow = "POST, PUT, DELETE, OPTIONS";
  if (answeredOptions(req, reply, allow)) return;
  replyText(reply, 405, "POST, PUT, or DELETE required");
  reply.setHeader("Allow", allow);
}

// Takes a wrongly matched person off an award and records the rejection, so that later refreshes
// leave that link out. Both changes go through one StateUndo and are saved together.
void handleRejectFundedProjectMatch(App& app, const Request& req, Reply& reply) {
  if (!requirePost(req, reply)) return;
  auto body = json::decodeRequestBody<rejectFundedProjectMatchRequest>(req.body);
  // An unreadable body leaves both ids empty and gets the same 400 as missing ones. Past that
  // check body holds a value, which the text checks below rely on.
  const std::string projectID = body ? trimSpace(body->ProjectID) : std::string();
  const std::string facultyID = body ? trimSpace(body->FacultyID) : std::string();
  if (projectID.empty() || facultyID.empty()) {
    return replyText(reply, 400, "projectId and facultyId required");
  }
  if (auto problem = firstTextProblem({{"projectId", TextKind::Line, body->ProjectID},
                                       {"facultyId", TextKind::Line, body->FacultyID},
                                       {"reason", TextKind::Line, body->Reason}})) {
    return replyText(reply, 400, *problem);
  }
  std::string key;
  UserEdit user(app);
  StateUndo undo;
  EditedPeopleMark mark;
  std::optional<Refusal> refusal = user.apply([&](State& s) -> std::optional<Refusal> {
    FundedProject* p = findProject(s, projectID);
    if (!p) return Refusal{404, "project not found"};
    if (p->Manual) return Refusal{400, "manual projects should be edited instead of rejected"};
    // The award number stands in when the source gave no external id. The value used is the one
    // stored in the rejection, so holdsRejection can rebuild the same key from it later.
    std::string external = trimSpace(p->SourceExternalID);
    if (external.empty()) external = trimSpace(p->AwardNumber);
    // Without either identifier there is no key by which a refresh could recognise the record
    // again, so the rejection could not last.
    if (external.empty()) return Refusal{400, "source record has no stable external identifier"};
    auto link = std::ranges::find(p->Faculty, facultyID, &FundedProjectFacultyRole::FacultyID);
    if (link == p->Faculty.end()) return Refusal{404, "faculty match not found on project"};
    // The index and the copy are taken while p is still valid; the changes below work with these
    // and no longer with the pointer.
    const std::size_t at = static_cast<std::size_t>(p - s.FundedProjects.data());
    FundedProject edited = *p;
    const std::string facultyName = link->FacultyName;
    // Removes each link to the person, not just the one found, so a person listed twice on the
    // award is gone after one rejection.
    std::erase_if(edited.Faculty,
                  [&](const FundedProjectFacultyRole& l) { return l.FacultyID == facultyID; });
    key = rejectedFundedMatchKey(edited.Source, external, facultyID);
    // A rejection already held is not added twice, but the link is still taken off the award.
    if (!holdsRejection(s, key)) {
      undo.append(s, &State::RejectedFundedProjectMatches,
                  RejectedFundedProjectMatch{.Source = edited.Source,
                                             .SourceExternalID = external,
                                             .FacultyID = facultyID,
                                             .FacultyName = facultyName,
                                             .Reason = trimSpace(body->Reason),
                                             .RejectedAt = nowISO()});
    }
    // Renewed so that a matching run scoring meanwhile sees its inputs changed.
    edited.UpdatedAt = nowISO();
    // An award whose last person is rejected leaves the ledger altogether. No tombstone is written
    // for it: the rejection covers this person only, not the award.
    if (edited.Faculty.empty()) {
      // Selects by position and not by id, so another record with the same id would stay. The
      // counter depends on the predicate being called once for each record, in ledger order.
      undo.removeWhere(s, &State::FundedProjects,
                       [&, i = std::size_t{0}](const FundedProject&) mutable { return i++ == at; });
    } else {
      undo.replace(s, &State::FundedProjects, at, std::move(edited));
    }
    // Only the rejected person is marked, although the award may have other people on it.
    markAwardEditLocked(app, mark, {facultyID}, "incorrect funded-project faculty match rejected",
                        undo);
    return std::nullopt;
  });
  if (refusal) return replyText(reply, refusal->status, refusal->text);
  if (!mark.settleAndSave(app, user, undo, reply)) return;
  writeJSON(reply, RejectedReply{.Rejected = key});
}

}  // namespace orvanta
