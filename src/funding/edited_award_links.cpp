#include "funding/edited_award_links.hpp"

#include <fmt/format.h>

#include <string_view>
#include <unordered_map>

#include "core/text.hpp"
#include "json/decode.hpp"
#include "roster/roster_checks.hpp"

namespace orvanta {

namespace {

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

std::string linkField(std::size_t i) { return fmt::format("faculty[{}]", i); }

// The place each person id was first sent at, to refuse a second link to
// one person: which of the two the user meant cannot be told.
class SentPeople {
 public:
  // The earlier place of the person, or nothing after noting this one.
  std::optional<std::size_t> earlierPlace(std::string_view id, std::size_t i) {
    auto [at, added] = firstAt_.try_emplace(std::string(id), i);
    if (added) return std::nullopt;
    return at->second;
  }

 private:
  std::unordered_map<std::string, std::size_t> firstAt_;
};

}  // namespace

std::optional<std::string> nullAwardLinkProblem(const SentAwardLinks& sent) {
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i].FacultyID.isNull())
      return json::nullValueProblem(linkField(i) + ".facultyId", "a string");
  }
  return std::nullopt;
}

Result<List<FundedProjectFacultyRole>> editedAwardLinksLocked(
    const SentAwardLinks& sent, const std::vector<Faculty>& roster,
    const std::vector<FundedProjectFacultyRole>& stored) {
  std::unordered_map<std::string_view, const Faculty*> onRoster;
  for (const Faculty& person : roster) onRoster.try_emplace(person.ID, &person);
  StoredLinks storedLinks(stored);
  SentPeople sentPeople;
  List<FundedProjectFacultyRole> links = List<FundedProjectFacultyRole>::emptyValue();
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const SentAwardLink& link = sent[i];
    const std::string_view id = sentID(link);
    if (id.empty()) {
      const FundedProjectFacultyRole* kept = storedLinks.unnamedLeftAsStored(link);
      if (!kept) return fail(linkField(i) + ".facultyId required");
      links.push_back(*kept);
      continue;
    }
    if (auto earlier = sentPeople.earlierPlace(id, i)) {
      return fail(
          fmt::format("{}: the person of {} is listed twice", linkField(i), linkField(*earlier)));
    }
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
      return fail(missingPersonProblem(linkField(i), id, link.FacultyName));
    }
  }
  return links;
}

}  // namespace orvanta
