/*
 * Builds comparison keys for award records and uses them to drop, select, carry over or count the
 * records of a ledger. Stored rejections first become a set of keys; applyRejectedFundedMatches
 * then builds a key for each link and looks it up, so both sides must go through
 * rejectedFundedMatchKey. The stored state is only read: results come back as new sets, lists or
 * totals.
 */
#include "funding/ledger_filters.hpp"

#include "core/text.hpp"
#include "funding/funded_project_key.hpp"

namespace orvanta {

namespace {

bool blank(std::string_view s) { return trimSpaceView(s).empty(); }

// Falls back to the award number, so a record without an external id can still meet a rejection
// that stored its award number. The view points into the project's own text and must not outlive
// it.
std::string_view externalIDOf(const FundedProject& project) {
  std::string_view external = trimSpaceView(project.SourceExternalID);
  return external.empty() ? trimSpaceView(project.AwardNumber) : external;
}

std::string sourceComparisonForm(std::string_view source) {
  return toLowerUnicode(trimSpaceView(source));
}

}  // namespace

// Only the source is lower-cased; the two ids keep their case. For example " NIH RePORTER ", "R01
// " and "p7" give "nih reporter|R01|p7".
std::string rejectedFundedMatchKey(std::string_view source, std::string_view externalId,
                                   std::string_view facultyId) {
  std::string key = sourceComparisonForm(source);
  key += '|';
  key += trimSpaceView(externalId);
  key += '|';
  key += trimSpaceView(facultyId);
  return key;
}

KeySet rejectedFundedMatchSet(const State& state) {
  KeySet keys;
  for (const RejectedFundedProjectMatch& r : state.RejectedFundedProjectMatches) {
    // A rejection with a blank part would give a key such as "nih reporter|R01|", which would
    // match every link of that award that has no person id.
    if (blank(r.Source) || blank(r.SourceExternalID) || blank(r.FacultyID)) continue;
    keys.insert(rejectedFundedMatchKey(r.Source, r.SourceExternalID, r.FacultyID));
  }
  return keys;
}

KeySet deletedProjectKeySet(const State& state) {
  KeySet keys;
  for (const std::string& key : state.DeletedFundedProjectKeys) {
    if (std::string_view k = trimSpaceView(key); !k.empty()) keys.emplace(k);
  }
  return keys;
}

std::vector<FundedProject> applyRejectedFundedMatches(std::vector<FundedProject> projects,
                                                      const KeySet& rejected) {
  if (rejected.empty()) return projects;
  std::vector<FundedProject> kept;
  kept.reserve(projects.size());
  for (FundedProject& project : projects) {
    const bool hadLinks = !project.Faculty.empty();
    std::string_view external = externalIDOf(project);
    // Only the links are erased here, so the view in external stays valid until the record is
    // moved below.
    std::erase_if(project.Faculty, [&](const FundedProjectFacultyRole& link) {
      return rejected.contains(rejectedFundedMatchKey(project.Source, external, link.FacultyID));
    });
    if (hadLinks && project.Faculty.empty()) continue;
    kept.push_back(std::move(project));
  }
  return kept;
}

bool sourceMatches(std::string_view source, const FundedProject& project) {
  return sourceComparisonForm(project.Source) == sourceComparisonForm(source);
}

std::vector<FundedProject> projectsFromSource(const std::vector<FundedProject>& projects,
                                              std::string_view source) {
  std::vector<FundedProject> out;
  for (const FundedProject& project : projects) {
    if (sourceMatches(source, project)) out.push_back(project);
  }
  return out;
}

std::vector<FundedProject> preservePriorSourceOnWarning(const std::vector<FundedProject>& prior,
                                                        std::vector<FundedProject> fresh,
                                                        std::string_view source) {
  KeySet freshKeys;
  for (const FundedProject& project : fresh) freshKeys.insert(fundedProjectSourceKey(project));
  for (const FundedProject& project : prior) {
    // Manual records are left out because mergeFundedProjectRefresh carries them over from the
    // prior ledger by itself.
    if (project.Manual || !sourceMatches(source, project)) continue;
    // With fresh keys A and B and prior keys B and C, the result is A, B, C: the fresh B wins and
    // the prior C is carried over.
    if (!freshKeys.contains(fundedProjectSourceKey(project))) fresh.push_back(project);
  }
  return fresh;
}

SourceFundedStats sourceFundedStats(const std::vector<FundedProject>& projects,
                                    std::string_view source) {
  SourceFundedStats stats;
  KeySet people;
  for (const FundedProject& project : projects) {
    if (!sourceMatches(source, project)) continue;
    ++stats.records;
    stats.amount += project.AwardAmount;
    for (const FundedProjectFacultyRole& link : project.Faculty) {
      // The set counts a person once, however many awards link to them.
      if (!blank(link.FacultyID)) people.insert(link.FacultyID);
    }
  }
  stats.people = static_cast<std::int64_t>(people.size());
  return stats;
}

}  // namespace orvanta
