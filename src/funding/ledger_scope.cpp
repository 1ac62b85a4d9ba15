/*
 * Re-checks award records already in the state against the current attribution rules. The two
 * repair functions pass the records of their own source through a strict check, which either
 * rejects a record or returns its corrected form, and copy all others unchanged. The purge removes
 * NSF and NIH records whose links rest on no current evidence text. Each function edits the
 * state's award list in place and reports counts, so a caller can tell whether anything changed.
 */
#include "funding/ledger_scope.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "funding/ledger_merge.hpp"
#include "funding/nih_reporter_attribution.hpp"
#include "funding/nsf_attribution.hpp"

namespace orvanta {

namespace {

// The evidence texts the current award writers put on their links. A link
// whose basis is one of these (or one of them extended, as NIH's
// " + contact PI") was made on strict evidence.
constexpr std::array<std::string_view, 8> kCurrentMatchBases = {
    "NSF PI email + exact roster name + official recipient institution",
    "NSF QRU recipient + exact roster name + QRU SPA workbook corroboration",
    "NSF recipient institution + exact imported roster name",
    "NSF exact PI-name query + official recipient matches loaded institution",
    "NSF exact co-PI-name query + official recipient matches loaded institution",
    "NIH RePORTER stable PI profile ID + official recipient matches faculty institution",
    "NIH exact roster name + official recipient matches faculty institution",
    "User verified",
};

// The known text must open the basis: an added ending is accepted, while a shortened text, an
// empty one or one with words in front is not.
bool currentWriterBasis(std::string_view basis) {
  return std::ranges::any_of(kCurrentMatchBases,
                             [&](std::string_view known) { return basis.starts_with(known); });
}

bool legacyNameOnly(const FundedProject& project) {
  if (project.Source != "NSF Award Search" && project.Source != "NIH RePORTER") return false;
  // A record without links names nobody, so it is no name-only match.
  if (project.Faculty.empty() || fundedProjectHasDurableIdentity(project)) return false;
  // One link with a current basis saves the whole record, including its other links.
  return std::ranges::none_of(project.Faculty, [](const FundedProjectFacultyRole& link) {
    return currentWriterBasis(link.MatchBasis);
  });
}

}  // namespace

LedgerScopeRepair repairStoredNSFInstitutionScope(State& state) {
  LedgerScopeRepair counts;
  if (state.FundedProjects.empty()) return counts;
  // Built beside the old list, because the check reads the state while the loop is still walking
  // its records.
  List<FundedProject> kept = List<FundedProject>::emptyValue();
  for (const FundedProject& p : state.FundedProjects) {
    if (p.Source != kNSFSourceName) {
      kept.push_back(p);
      continue;
    }
    auto scoped = strictNSFProjectForLoadedInstitution(p, state);
    if (!scoped) {
      ++counts.removed;
      continue;
    }
    // A record counts once however many of these fields changed, and a removed record is not
    // counted here. The corrected form is stored even when none of them differs.
    if (scoped->InstitutionID != p.InstitutionID || scoped->InstitutionName != p.InstitutionName ||
        scoped->AtQRU != p.AtQRU) {
      ++counts.reattributed;
    }
    kept.push_back(std::move(*scoped));
  }
  state.FundedProjects = std::move(kept);
  return counts;
}

LedgerScopeRepair repairStoredNIHInstitutionScope(State& state) {
  LedgerScopeRepair counts;
  if (state.FundedProjects.empty()) return counts;
  // Built once from the state and used for every NIH record in the loop.
  NIHFacultyScope scope(state);
  List<FundedProject> kept = List<FundedProject>::emptyValue();
  for (const FundedProject& p : state.FundedProjects) {
    if (p.Source != kNIHSourceName) {
      kept.push_back(p);
      continue;
    }
    auto scoped = scope.check(p);
    if (!scoped) {
      ++counts.removed;
      continue;
    }
    // The number of links is compared as well, so a record that keeps its institution but loses a
    // person still counts as reattributed.
    if (scoped->InstitutionID != p.InstitutionID || scoped->InstitutionName != p.InstitutionName ||
        scoped->AtQRU != p.AtQRU || scoped->Faculty.size() != p.Faculty.size()) {
      ++counts.reattributed;
    }
    kept.push_back(std::move(*scoped));
  }
  state.FundedProjects = std::move(kept);
  return counts;
}

// The remaining records keep their order. Manual and user-edited records are never removed, since
// they count as having durable identity.
std::int64_t purgeLegacyNameOnlyFundedProjects(State& state) {
  return static_cast<std::int64_t>(std::erase_if(state.FundedProjects, legacyNameOnly));
}

}  // namespace orvanta
