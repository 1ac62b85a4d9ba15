/*
 * Digests the funding evidence of each person so that two versions of the award ledger can be
 * compared. An award is reduced to term counts, sponsor and programme labels, eligibility and
 * solicitation numbers. These digests are collected per person, duplicates by source key are
 * dropped, and the count and total of the underlying awards are added. Comparing the maps built
 * from two ledgers then gives the people affected.
 */
#include "matching/funding_fingerprints.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "funding/funded_project_key.hpp"
#include "matching/award_clusters.hpp"
#include "matching/award_identity.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/program_label.hpp"
#include "matching/sponsor_key.hpp"

namespace orvanta {
namespace {

std::string termCountFingerprint(std::string_view text) {
  return tokenFrequencyFingerprint(tokenize(text));
}

// The awards of one person, at most one per source key, in ledger order.
struct PersonAwards {
  // Points into the caller's project list, which must stay alive and unmoved until the digests are
  // made.
  std::vector<const FundedProject*> awards;
  std::vector<std::string> fingerprints;
  std::set<std::string> sourceKeys;
};

// Clusters are counted, not ledger rows: three awards that fall into two clusters give
// "award-count=2", and each cluster adds one amount to the sum. Moves the fingerprints out, so it
// can be called once per person.
std::string personRefreshFingerprint(PersonAwards& person) {
  // Sorted before the two summary parts are added, so those stay last.
  std::ranges::sort(person.fingerprints);
  std::int64_t funding = 0;
  std::vector<AwardCluster> clusters = clusterUnderlyingAwards(person.awards);
  for (const AwardCluster& cluster : clusters) funding += clusterAwardAmount(cluster);
  std::vector<std::string> parts = std::move(person.fingerprints);
  parts.push_back("award-count=" + std::to_string(clusters.size()));
  parts.push_back("award-funding=" + std::to_string(funding));
  return stableID(parts);
}

}  // namespace

// Sorts pointers to the entries, which avoids copying the terms and makes the map's own order
// irrelevant. Counts of grid 2 and solar 1 give the parts "grid=2" and "solar=1".
std::string tokenFrequencyFingerprint(const TermMap& counts) {
  std::vector<const TermMap::value_type*> terms;
  terms.reserve(counts.size());
  for (const auto& entry : counts) terms.push_back(&entry);
  std::ranges::sort(terms, {},
                    [](const auto* entry) -> const std::string& { return entry->first; });
  std::vector<std::string> parts;
  parts.reserve(terms.size());
  for (const auto* entry : terms)
    parts.push_back(entry->first + "=" + fingerprintFloat(entry->second));
  return stableID(parts);
}

// The second text holds the title twice, so its terms weigh double against those of the other
// fields. Since terms are counted, reordering words need not change these parts.
std::string fundedProjectRefreshMaterialFingerprint(const FundedProject& p) {
  const std::string sp = " ";
  return stableID({
      termCountFingerprint(p.Title + sp + p.Program + sp + p.Sponsor + sp + p.Agency),
      termCountFingerprint(p.Title + sp + p.Title + sp + p.Sponsor + sp + p.Agency + sp +
                           p.Program + sp + p.Abstract),
      canonicalSponsor(p.Sponsor + sp + p.Agency),
      projectProgramLabel(p),
      projectTitleProgramLabel(p),
      fundedProjectEligibleForAwardEvidence(p) ? "true" : "false",
      solicitationNumberFingerprint(p.Program + sp + p.Title + sp + p.Notes),
  });
}

FingerprintMap fundedProjectRefreshFingerprintMapByFaculty(
    const std::vector<FundedProject>& projects) {
  std::map<std::string, PersonAwards> byPerson;
  for (const FundedProject& project : projects) {
    std::string sourceKey;
    std::string fingerprint;  // computed once, for the first attributed person
    for (const FundedProjectFacultyRole& role : project.Faculty) {
      std::string_view id = trimSpaceView(role.FacultyID);
      if (id.empty()) continue;
      if (sourceKey.empty()) sourceKey = fundedProjectSourceKey(project);
      PersonAwards& person = byPerson[std::string(id)];
      // Catches both a person listed twice on one award and a second ledger row with the same
      // source key. With roles " p1" and "p1" on one award, the trimmed ids agree and the second
      // is skipped.
      if (!person.sourceKeys.insert(sourceKey).second) continue;
      if (fingerprint.empty()) fingerprint = fundedProjectRefreshMaterialFingerprint(project);
      person.awards.push_back(&project);
      person.fingerprints.push_back(fingerprint);
    }
  }
  FingerprintMap out;
  for (auto& [id, person] : byPerson) out.emplace(id, personRefreshFingerprint(person));
  return out;
}

std::vector<std::string> changedFundedProjectFacultyIDs(const std::vector<FundedProject>& before,
                                                        const std::vector<FundedProject>& after) {
  return changedFacultyFingerprintIDs(fundedProjectRefreshFingerprintMapByFaculty(before),
                                      fundedProjectRefreshFingerprintMapByFaculty(after));
}

}  // namespace orvanta
