/*
 * Folds duplicate records of one person into one. dedupeFaculty supplies the merge step to
 * dedupeFacultyBy, so with three duplicates the third is merged into the result of the first two,
 * and the latest non-empty text wins.
 */
#include "roster/faculty_merge.hpp"

namespace orvanta {

namespace {

void takeNonEmpty(std::string& into, const std::string& from) {
  if (!from.empty()) into = from;
}

bool profileWasBuilt(const ExpertiseProfile& profile) {
  return !profile.OpenAlexAuthorID.empty() || !profile.UpdatedAt.empty();
}

}  // namespace

Faculty mergeFacultyRecord(const Faculty& first, const Faculty& second) {
  // Fields not mentioned below keep the first record's value, so a new field must be added here if
  // the second should win.
  Faculty out = first;
  takeNonEmpty(out.Name, second.Name);
  takeNonEmpty(out.Title, second.Title);
  takeNonEmpty(out.Email, second.Email);
  takeNonEmpty(out.ProfileURL, second.ProfileURL);
  takeNonEmpty(out.Research, second.Research);
  takeNonEmpty(out.SourceURL, second.SourceURL);
  takeNonEmpty(out.RoleClass, second.RoleClass);
  takeNonEmpty(out.UpdatedAt, second.UpdatedAt);
  takeNonEmpty(out.DirectoryStatus, second.DirectoryStatus);
  takeNonEmpty(out.DirectoryLastSeen, second.DirectoryLastSeen);
  // Replaced whole, so one profile never mixes values of two records.
  if (profileWasBuilt(second.Expertise)) out.Expertise = second.Expertise;
  out.Manual = first.Manual || second.Manual;
  out.UserEdited = first.UserEdited || second.UserEdited;
  takeNonEmpty(out.OverrideKey, second.OverrideKey);
  return out;
}

std::vector<Faculty> dedupeFaculty(std::vector<Faculty> people) {
  return dedupeFacultyBy(std::move(people),
                         [](Faculty& earlier, std::size_t, const Faculty& later, std::size_t) {
                           earlier = mergeFacultyRecord(earlier, later);
                         });
}

}  // namespace orvanta
