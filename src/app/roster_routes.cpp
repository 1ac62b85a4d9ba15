/*
 * Handles the edits of the roster: adding, updating and deleting institutions, colleges,
 * departments and faculty, switching a selection on or off, and editing an expertise topic. Every
 * handler first gets a checked body from readBody, which has already answered the request when it
 * returns nothing. Some then check URLs or an email, still before any state is touched. Last,
 * runEdit applies one roster edit under the write lock, saves it and replies. A StateUndo filled
 * during the edit lets a refusal or a failed save restore the state.
 */
#include "app/roster_routes.hpp"

#include <optional>
#include <string>
#include <tuple>

#include "core/app.hpp"
#include "core/input_limits.hpp"
#include "core/state_undo.hpp"
#include "core/text.hpp"
#include "core/user_edit.hpp"
#include "core/write_json.hpp"
#include "json/decode.hpp"
#include "matching/matching_pending.hpp"
#include "roster/roster_checks.hpp"
#include "roster/roster_edits.hpp"

namespace orvanta {
namespace {

// Every member any roster route reads; each route reads its own.
struct RosterBody {
  // These texts start empty, so a handler cannot tell a member left out from one sent as "".
  // Enabled is a Presence because there the difference matters: left out is not the same as false.
  std::string ID, InstitutionID, CollegeID, DepartmentID, FacultyID;
  std::string Name, URL, ResearchURL, Title, Email, Research, ProfileURL;
  std::string Type, Key, Action, Field;
  Presence<bool> Enabled{};
};
inline constexpr auto jsonFields(json::Tag<RosterBody>) {
  using R = RosterBody;
  using json::field;
  // A member is read only if it is listed here under its JSON name. A new text member also needs a
  // row in textProblem below, or its size goes unchecked.
  return std::tuple{field("id", &R::ID),
                    field("institutionId", &R::InstitutionID),
                    field("collegeId", &R::CollegeID),
                    field("departmentId", &R::DepartmentID),
                    field("facultyId", &R::FacultyID),
                    field("name", &R::Name),
                    field("url", &R::URL),
                    field("researchUrl", &R::ResearchURL),
                    field("title", &R::Title),
                    field("email", &R::Email),
                    field("research", &R::Research),
                    field("profileUrl", &R::ProfileURL),
                    field("type", &R::Type),
                    field("key", &R::Key),
                    field("action", &R::Action),
                    field("field", &R::Field),
                    field("enabled", &R::Enabled)};
}

// The first text of the body that is too long, or a name with a control
// character in it, as the 400 names it.
std::optional<std::string> textProblem(const RosterBody& b) {
  using enum TextKind;
  // The order decides which problem is reported when there are several: with a bad name and an
  // overlong email, the reply names "name". Research alone is checked as Long, since it holds
  // running text; the name has its own kind, and the rest count as single lines.
  return firstTextProblem({{"name", Name, b.Name},
                           {"id", Line, b.ID},
                           {"institutionId", Line, b.InstitutionID},
                           {"collegeId", Line, b.CollegeID},
                           {"departmentId", Line, b.DepartmentID},
                           {"facultyId", Line, b.FacultyID},
                           {"url", Line, b.URL},
                           {"title", Line, b.Title},
                           {"researchUrl", Line, b.ResearchURL},
                           {"email", Line, b.Email},
                           {"profileUrl", Line, b.ProfileURL},
                           {"type", Line, b.Type},
                           {"key", Line, b.Key},
                           {"action", Line, b.Action},
                           {"field", Line, b.Field},
                           {"research", Long, b.Research}});
}

// The body when it is POSTed, decodes, passes `complete` and holds texts of
// sane sizes; else answers 405 or 400 with `required` or the text's problem.
std::optional<RosterBody> readBody(const Request& req, Reply& reply, std::string_view required,
                                   auto complete) {
  // The checks run from cheap to detailed, and the first failure answers. A POST with a blank
  // required name and an overlong title gets the `required` text, not the title's problem.
  if (!requirePost(req, reply)) return std::nullopt;
  auto body = json::decodeRequestBody<RosterBody>(req.body);
  // A body that does not decode and one that lacks a required member get the same answer. The
  // order of the test matters: complete needs a decoded body.
  if (!body || !complete(*body)) {
    replyText(reply, 400, required);
    return std::nullopt;
  }
  if (auto problem = textProblem(*body)) {
    replyText(reply, 400, *problem);
    return std::nullopt;
  }
  return std::move(*body);
}

// Answers 400 "<label><reason>" when the check of value fails.
bool passes(Reply& reply, std::string_view label, std::optional<std::string> failure) {
  // The validators return a reason on failure and nothing on success, so an empty optional means
  // the value passed. On false the reply is already written, and the caller must return without
  // writing another.
  if (!failure) return true;
  replyText(reply, 400, std::string(label) + *failure);
  return false;
}

bool urlPasses(Reply& reply, std::string_view label, std::string_view url) {
  return passes(reply, label, validateOptionalHTTPURL(url));
}

// Keeps three cases apart for the roster edits: true, false, and not sent.
std::optional<bool> sentEnabled(const RosterBody& body) { return body.Enabled.value; }

// The frame of every edit: the change under the write lock, recording what
// it changes and marking matching pending for `reason` when people are
// affected, a refusal answered after the lock, the mark settled against the
// matching baseline, then one save for both (a failed one takes the recorded
// change back and answers 500) and the reply.
template <class Edit>
void runEdit(App& app, Reply& reply, std::string_view reason, Edit&& edit) {
  // These three live for the whole edit: the undo record is filled under the lock and is still
  // needed after it, when the save may fail.
  UserEdit user(app);
  StateUndo undo;
  EditedPeopleMark mark;
  auto result = user.apply([&](State& state) {
    auto r = edit(state, undo);
    if (!r) {
      // An edit may have recorded some changes before it refused. They are taken back while the
      // lock is still held, so no other holder of the lock sees half an edit. The refusal itself
      // is returned and answered below.
      undo.undo(state);
      return r;
    }
    // Marking comes only after the edit succeeded, since it needs the affected people from the
    // result. It gets the same undo record, so the mark and the edit are taken back together.
    mark.markLocked(app, r->affected, reason, undo);
    return r;
  });
  // A refused edit ends here, with the status and text the edit chose, and nothing is saved.
  if (!result) {
    replyText(reply, result.error().status, result.error().text);
    return;
  }
  // False means the failure has been answered already, so no success reply may follow.
  if (!mark.settleAndSave(app, user, undo, reply)) return;
  // Chosen at compile time for each edit: one whose reply is a plain bool has nothing to show and
  // gets the general OK reply, while another type is written as JSON itself. The branch not taken
  // is not compiled, so writeJSON need not accept a bool here.
  if constexpr (std::is_same_v<decltype(result->reply), bool>) {
    writeJSON(reply, OkReply{});
  } else {
    writeJSON(reply, result->reply);
  }
}

// The values in this and the next three builders are matched to the input's fields by position.
// Many are texts of the same type, so two swapped ones would still compile and store, say, a URL
// as a name.
InstitutionInput institutionInput(const RosterBody& b) {
  return {b.ID, b.Name, b.URL, sentEnabled(b)};
}
CollegeInput collegeInput(const RosterBody& b) {
  return {b.ID, b.InstitutionID, b.Name, b.URL, sentEnabled(b)};
}
DepartmentInput departmentInput(const RosterBody& b) {
  return {b.ID, b.CollegeID, b.Name, b.URL, b.ResearchURL, sentEnabled(b)};
}
FacultyInput facultyInput(const RosterBody& b) {
  return {b.ID,    b.CollegeID, b.DepartmentID, b.Name,        b.Title,
          b.Email, b.Research,  b.ProfileURL,   sentEnabled(b)};
}

// Only tests the id: one with spaces around it passes and goes on to the edit as it was sent.
bool hasID(const RosterBody& b) { return !isBlank(b.ID); }

// Stops at the first URL that fails, so at most one 400 is written. The label tells the user which
// of the two it was.
bool departmentURLsPass(Reply& reply, const RosterBody& b) {
  return urlPasses(reply, "department directory URL: ", b.URL) &&
         urlPasses(reply, "department research URL: ", b.ResearchURL);
}

}  // namespace

void handleAddInstitution(App& app, const Request& req, Reply& reply) {
  auto body = readBody(req, reply, "name required", [](auto& b) { return !isBlank(b.Name); });
  // The left side must come first: without a body there is nothing to check, and readBody has
  // already replied. A URL that fails answers for itself too, so both cases simply return.
  if (!body || !urlPasses(reply, "institution URL: ", body->URL)) return;
  runEdit(app, reply, "",
          [&](State& s, StateUndo& u) { return addInstitution(s, institutionInput(*body), u); });
}

void handleUpdateInstitution(App& app, const Request& req, Reply& reply) {
  // An update needs the name again even if only the selection changes, because the whole set of
  // fields is passed on. Enabled may be left out and then reaches the edit as not sent.
  auto body = readBody(req, reply, "id and name required",
                       [](auto& b) { return hasID(b) && !isBlank(b.Name); });
  if (!body || !urlPasses(reply, "institution URL: ", body->URL)) return;
  runEdit(app, reply, "institution selection changed",
          [&](State& s, StateUndo& u) { return updateInstitution(s, institutionInput(*body), u); });
}

void handleDeleteInstitution(App& app, const Request& req, Reply& reply) {
  auto body = readBody(req, reply, "id required", hasID);
  if (!body) return;
  // A delete passes only the id; other members in the body are size-checked by readBody but
  // otherwise ignored.
  runEdit(app, reply, "institution deleted",
          [&](State& s, StateUndo& u) { return deleteInstitution(s, body->ID, u); });
}

void handleAddCollege(App& app, const Request& req, Reply& reply) {
  auto body = readBody(req, reply, "institutionId and name required",
                       [](auto& b) { return !isBlank(b.Name); });
  if (!body || !urlPasses(reply, "college URL: ", body->URL)) return;
  runEdit(app, reply, "",
          [&](State& s, StateUndo& u) { return addCollege(s, collegeInput(*body), u); });
}

void handleUpdateCollege(App& app, const Request& req, Reply& reply) {
  // The parent institution is required along with the id, as the update passes it on with the
  // other fields. The department update asks for its college in the same way.
  auto body = readBody(req, reply, "id, institutionId and name required", [](auto& b) {
    return hasID(b) && !isBlank(b.InstitutionID) && !isBlank(b.Name);
  });
  if (!body || !urlPasses(reply, "college URL: ", body->URL)) return;
  runEdit(app, reply, "college hierarchy or selection changed",
          [&](State& s, StateUndo& u) { return updateCollege(s, collegeInput(*body), u); });
}

void handleDeleteCollege(App& app, const Request& req, Reply& reply) {
  auto body = readBody(req, reply, "id required", hasID);
  if (!body) return;
  runEdit(app, reply, "college deleted",
          [&](State& s, StateUndo& u) { return deleteCollege(s, body->ID, u); });
}

void handleAddDepartment(App& app, const Request& req, Reply& reply) {
  auto body = readBody(req, reply, "collegeId and name required",
                       [](auto& b) { return !isBlank(b.CollegeID) && !isBlank(b.Name); });
  // Both URLs are checked before runEdit, so a bad one is refused without taking the write lock.
  if (!body || !departmentURLsPass(reply, *body)) return;
  runEdit(app, reply, "",
          [&](State& s, StateUndo& u) { return addDepartment(s, departmentInput(*body), u); });
}

void handleUpdateDepartment(App& app, const Request& req, Reply& reply) {
  auto body = readBody(req, reply, "id, collegeId and name required", [](auto& b) {
    return hasID(b) && !isBlank(b.CollegeID) && !isBlank(b.Name);
  });
  if (!body || !departmentURLsPass(reply, *body)) return;
  runEdit(app, reply, "department hierarchy or selection changed",
          [&](State& s, StateUndo& u) { return updateDepartment(s, departmentInput(*body), u); });
}

void handleDeleteDepartment(App& app, const Request& req, Reply& reply) {
  auto body = readBody(req, reply, "id required", hasID);
  if (!body) return;
  runEdit(app, reply, "department deleted",
          [&](State& s, StateUndo& u) { return deleteDepartment(s, body->ID, u); });
}

void handleAddFaculty(App& app, const Request& req, Reply& reply) {
  // The college may be left out: the person's college is her department's.
  auto body = readBody(req, reply, "collegeId, departmentId and name required",
                       [](auto& b) { return !b.DepartmentID.empty() && !isBlank(b.Name); });
  // The tests run left to right and stop at the first failure: no body, then the email, then the
  // profile URL. Each failing step has written its own reply, so the handler only returns.
  if (!body || !passes(reply, "email: ", validateOptionalEmail(body->Email)) ||
      !urlPasses(reply, "profile URL: ", body->ProfileURL)) {
    return;
  }
  // Unlike the other adds, this one gives a reason for marking matching pending, since the edit
  // brings in a person.
  runEdit(app, reply, "faculty added",
          [&](State& s, StateUndo& u) { return addFaculty(s, facultyInput(*body), u); });
}

void handleUpdateFaculty(App& app, const Request& req, Reply& reply) {
  // The college is not asked for here; whatever was sent, even an empty text, is passed to the
  // edit beside the department.
  auto body = readBody(req, reply, "id, departmentId and name required", [](auto& b) {
    return hasID(b) && !isBlank(b.DepartmentID) && !isBlank(b.Name);
  });
  if (!body) return;
  runEdit(app, reply, "faculty updated",
          [&](State& s, StateUndo& u) { return updateFaculty(s, facultyInput(*body), u); });
}

void handleDeleteFaculty(App& app, const Request& req, Reply& reply) {
  auto body = readBody(req, reply, "id required", hasID);
  if (!body) return;
  runEdit(app, reply, "faculty deleted",
          [&](State& s, StateUndo& u) { return deleteFaculty(s, body->ID, u); });
}

void handleToggle(App& app, const Request& req, Reply& reply) {
  // The check accepts any decoded body, so "bad json" is answered only when decoding fails. A
  // missing type or id is left to toggleSelection.
  auto body = readBody(req, reply, "bad json", [](auto&) { return true; });
  if (!body) return;
  // A missing or misspelt member must not switch a whole college off.
  if (!body->Enabled.value) return replyText(reply, 400, "enabled required");
  runEdit(app, reply, "matching population changed", [&](State& s, StateUndo& u) {
    // Enabled can be read directly because the test above has ruled out an absent one. If the edit
    // refuses the type or id, runEdit sends its status and text.
    return toggleSelection(s, body->Type, body->ID, *body->Enabled.value, u);
  });
}

void handleExpertiseTopic(App& app, const Request& req, Reply& reply) {
  // Only the person and the topic key are required here. With just those two sent, action, name
  // and field reach the edit as empty texts, and it decides what they mean.
  auto body = readBody(req, reply, "facultyId and key required",
                       [](auto& b) { return !isBlank(b.FacultyID) && !isBlank(b.Key); });
  if (!body) return;
  runEdit(app, reply, "expertise category edited", [&](State& s, StateUndo& u) {
    return editExpertiseTopic(s, body->FacultyID, body->Key, body->Action, body->Name, body->Field,
                              u);
  });
}

}  // namespace orvanta
