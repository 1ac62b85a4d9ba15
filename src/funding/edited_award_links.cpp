#include "funding/edited_award_links.hpp"

#include <fmt/format.h>

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"
#include "json/decode.hpp"

namespace orvanta {

namespace {

// A name sent with a link is shown in a refusal at most this long.
constexpr std::size_t kShownNameBytes = 200;

std::string_view sentID(const SentAwardLink& link) {
  return trimSpaceView(link.FacultyID.value ? std::string_view(*link.FacultyID.value) : "");
}

// Whether the sent link leaves the stored one's role and confidence as they
// were; the person is compared by the caller.
bool leavesAsStored(const SentAwardLink& sent, const FundedProjectFacultyRole& stored) {
  return trimSpaceView(sent.Role) == trimSpaceView(stored.Role) &&
         (sent.Confidence <= 0 || sent.Confidence == stored.Confidence);
}

// A link the user set: the person as named, the sent role and confidence
// (else "Co-PI" and 100), marked as the user's.
FundedProjectFacultyRole userLink(const SentAwardLink& sent, std::string id, std::string name) {
  std::string role = trimSpace(sent.Role);
  return {.FacultyID = std::move(id),
          .FacultyName = std::move(name),
          .Role = role.empty() ? "Co-PI" : role,
          .Confidence = sent.Confidence > 0 ? sent.Confidence : 100,
          .MatchBasis = "User verified"};
}

// The award's stored links, each taken at most once.
class StoredLinks {
 public:
  explicit StoredLinks(const std::vector<FundedProjectFacultyRole>& stored)
      : stored_(stored), taken_(stored.size(), false) {}

  // The first stored link of the person that is not taken yet.
  const FundedProjectFacultyRole* ofPerson(std::string_view id) {
    return take(
        [&](const FundedProjectFacultyRole& l) { return trimSpaceView(l.FacultyID) == id; });
  }

  // A stored link without a person id that the sent one leaves as it was.
  const FundedProjectFacultyRole* unnamedLeftAsStored(const SentAwardLink& sent) {
    return take([&](const FundedProjectFacultyRole& l) {
      return isBlank(l.FacultyID) &&
             trimSpaceView(l.FacultyName) == trimSpaceView(sent.FacultyName) &&
             leavesAsStored(sent, l);
    });
  }

 private:
  template <class Pick>
  const FundedProjectFacultyRole* take(Pick pick) {
    for (std::size_t i = 0; i < stored_.size(); ++i) {
      if (taken_[i] || !pick(stored_[i])) continue;
      taken_[i] = true;
      return &stored_[i];
    }
    return nullptr;
  }

  const std::vector<FundedProjectFacultyRole>& stored_;
  std::vector<bool> taken_;
};

// A link to someone neither the award nor the roster knows, named by the id
// and, when sent, the name the user saw.
std::string unknownPersonProblem(std::size_t i, std::string_view id, std::string_view name) {
  const std::string shown = cutToBytes(collapseSpace(name), kShownNameBytes);
  return fmt::format("faculty[{}]: no person {}{} on the roster; reload the page", i, quoteText(id),
                     shown.empty() ? "" : " (" + shown + ")");
}

}  // namespace

std::optional<std::string> nullAwardLinkProblem(const SentAwardLinks& sent) {
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i].FacultyID.isNull())
      return json::nullValueProblem(fmt::format("faculty[{}].facultyId", i), "a string");
  }
  return std::nullopt;
}

Result<List<FundedProjectFacultyRole>> editedAwardLinksLocked(
    const SentAwardLinks& sent, const std::vector<Faculty>& roster,
    const std::vector<FundedProjectFacultyRole>& stored) {
  std::unordered_map<std::string_view, const Faculty*> onRoster;
  for (const Faculty& person : roster) onRoster.try_emplace(person.ID, &person);
  StoredLinks storedLinks(stored);
  std::unordered_set<std::string> linked;
  List<FundedProjectFacultyRole> links = List<FundedProjectFacultyRole>::emptyValue();
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const SentAwardLink& link = sent[i];
    const std::string_view id = sentID(link);
    if (id.empty()) {
      const FundedProjectFacultyRole* kept = storedLinks.unnamedLeftAsStored(link);
      if (!kept) return fail(fmt::format("faculty[{}].facultyId required", i));
      links.push_back(*kept);
      continue;
    }
    if (!linked.insert(std::string(id)).second) continue;
    auto person = onRoster.find(id);
    const Faculty* known = person == onRoster.end() ? nullptr : person->second;
    if (const FundedProjectFacultyRole* was = storedLinks.ofPerson(id)) {
      if (leavesAsStored(link, *was)) {
        links.push_back(*was);
      } else {
        links.push_back(known ? userLink(link, known->ID, known->Name)
                              : userLink(link, was->FacultyID, was->FacultyName));
      }
    } else if (known) {
      links.push_back(userLink(link, known->ID, known->Name));
    } else {
      return fail(unknownPersonProblem(i, id, link.FacultyName));
    }
  }
  return links;
}

}  // namespace orvanta
