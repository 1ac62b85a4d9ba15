/*
 * Merges duplicate opportunity records and sorts the outcome by how soon action is due. Records
 * are taken in order: an index looks for an earlier match, the newcomer is merged into it or
 * appended, and the index is updated at that position. In a merge the earlier record stays the
 * base, a higher-ranked source may replace its texts, a live call overrides a closed record, and
 * gaps are filled. A separate pairwise test judges two records without an index.
 */
#include "refresh/fusion.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/closed_record.hpp"
#include "core/dates.hpp"
#include "core/text.hpp"
#include "refresh/opportunity.hpp"

namespace orvanta {
namespace {

// A reference's identity as a whole triple, so no choice of separator can
// make two different references look alike.
struct RefKey {
  // The views point into the reference lists being merged, so a key must not outlive those lists.
  std::string_view source, url, externalID;
  bool operator==(const RefKey&) const = default;
};

struct RefKeyHash {
  std::size_t operator()(const RefKey& k) const {
    const std::hash<std::string_view> h;
    std::size_t seed = h(k.source);
    for (std::string_view part : {k.url, k.externalID}) {
      // Mixing in the shifted seed makes the order of the parts count, so a URL and an id that
      // trade places normally hash differently. Equality still decides, so a collision costs only
      // time.
      seed ^= h(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
  }
};

// Tested from the highest rank down, so a name that fits several patterns gets the best one: "NSF
// Direct via Grants.gov" gives 5, "Grants.gov" 3, and any other name, even an empty one, 2.
int referencePriority(const SourceRef& ref) {
  const std::string source = toLowerUnicode(ref.Source);
  if (source.find("nsf direct") != std::string::npos) return 5;
  if (source.find("nsf full") != std::string::npos) return 4;
  if (source.find("grants.gov") != std::string::npos) return 3;
  return 2;
}

void takeWhenPresent(std::string& kept, const std::string& incoming) {
  if (!incoming.empty()) kept = incoming;
}

void fillWhenEmpty(std::string& kept, const std::string& incoming) {
  if (kept.empty()) kept = incoming;
}

void mergeAmounts(Opportunity& kept, const Opportunity& incoming) {
  // A floor of zero counts as not given. From 0, an incoming 50000 is taken, then 20000 lowers it,
  // and a later 0 changes nothing.
  if (incoming.AwardFloor > 0 && (kept.AwardFloor == 0 || incoming.AwardFloor < kept.AwardFloor)) {
    kept.AwardFloor = incoming.AwardFloor;
  }
  kept.AwardCeiling = std::max(kept.AwardCeiling, incoming.AwardCeiling);
  kept.ProgramFunding = std::max(kept.ProgramFunding, incoming.ProgramFunding);
}

void mergeDates(Opportunity& kept, const Opportunity& incoming) {
  fillWhenEmpty(kept.Number, incoming.Number);
  fillWhenEmpty(kept.FullDeadline, incoming.FullDeadline);
  // The required flag and type describe the date, so they come over only together with it; a
  // record that has a date keeps its own.
  if (kept.PreliminaryDeadline.empty()) {
    kept.PreliminaryDeadline = incoming.PreliminaryDeadline;
    kept.PreliminaryRequired = incoming.PreliminaryRequired;
    kept.PreliminaryType = incoming.PreliminaryType;
  }
  if (kept.NextActionDate.empty()) {
    kept.NextActionDate = incoming.NextActionDate;
    kept.NextActionLabel = incoming.NextActionLabel;
  }
}

// A closed or historical record kept from an earlier refresh must not close
// the live call it duplicates: the live record's lifecycle wins.
void takeLiveLifecycle(Opportunity& kept, const Opportunity& incoming) {
  if (!opportunityIsClosedRecord(kept) || opportunityIsClosedRecord(incoming)) return;
  // Copied whole, blanks included, so that an expired deadline does not stay on a live call that
  // gives none.
  kept.Historical = false;
  kept.Status = incoming.Status;
  kept.Rolling = incoming.Rolling;
  kept.FullDeadline = incoming.FullDeadline;
  kept.PreliminaryDeadline = incoming.PreliminaryDeadline;
  kept.PreliminaryRequired = incoming.PreliminaryRequired;
  kept.PreliminaryType = incoming.PreliminaryType;
  kept.NextActionDate = incoming.NextActionDate;
  kept.NextActionLabel = incoming.NextActionLabel;
}

void reportProgress(const FusionProgress& progress, std::size_t handled, std::size_t total,
                    std::size_t canonical) {
  // With 60 titled records the callback runs at 25, 50 and 60.
  if (!progress || (handled % 25 != 0 && handled != total)) return;
  progress(static_cast<std::int64_t>(handled), static_cast<std::int64_t>(total),
           static_cast<std::int64_t>(canonical));
}

// Stable sort by days until the next action (undated: 99999, last), then by
// match score descending. The day count reads the clock, so it is taken once
// per record rather than inside the comparator.
void sortByNextAction(std::vector<Opportunity>& records) {
  struct Key {
    long long days;
    std::int64_t score;
    // The original position, so the sort moves small keys instead of whole records.
    std::size_t at;
  };
  std::vector<Key> keys;
  keys.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    keys.push_back({daysUntil(records[i].NextActionDate), records[i].MatchScore, i});
  }
  // Days 3 with score 10, days 3 with score 40 and an undated record with score 90 come out as 40,
  // 10, 90. Full ties keep the order in which the records were fused.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.days != b.days) return a.days < b.days;
    return a.score > b.score;
  });
  std::vector<Opportunity> sorted;
  sorted.reserve(records.size());
  // Each position occurs once among the keys, so no record is moved from twice.
  for (const Key& k : keys) sorted.push_back(std::move(records[k.at]));
  records = std::move(sorted);
}

}  // namespace

List<SourceRef> mergeRefs(const List<SourceRef>& kept, const List<SourceRef>& incoming) {
  List<SourceRef> merged = List<SourceRef>::emptyValue();
  std::unordered_set<RefKey, RefKeyHash> taken;
  // The kept list goes first, so its references keep their order and the incoming ones follow.
  for (const List<SourceRef>* list : {&kept, &incoming}) {
    for (const SourceRef& ref : *list) {
      if (taken.insert(RefKey{ref.Source, ref.URL, ref.ExternalID}).second) merged.push_back(ref);
    }
  }
  return merged;
}

int sourcePriority(const Opportunity& o) {
  // A record without references stays at 0, below the 2 that an unranked source gets.
  int best = 0;
  for (const SourceRef& ref : o.SourceRefs) best = std::max(best, referencePriority(ref));
  return best;
}

bool preferSource(const Opportunity& a, const Opportunity& b) {
  // Strictly greater, so on equal rank the texts of the kept record stay.
  return sourcePriority(a) > sourcePriority(b);
}

void mergeOpportunity(Opportunity& kept, const Opportunity& incoming, std::string_view reason) {
  // Decided on the records as they arrive, before the references are united.
  const bool prefer = preferSource(incoming, kept);
  kept.SourceRefs = mergeRefs(kept.SourceRefs, incoming.SourceRefs);
  // A fused record counts at least its own stream, even when no reference
  // names a source or URL.
  kept.DuplicateCount = duplicateCountOf(kept.SourceRefs);
  if (kept.DuplicateReason.empty()) kept.DuplicateReason = reason;
  if (prefer) {
    // Even a preferred source replaces a text only with a non-empty one.
    takeWhenPresent(kept.Title, incoming.Title);
    takeWhenPresent(kept.URL, incoming.URL);
    takeWhenPresent(kept.Synopsis, incoming.Synopsis);
    takeWhenPresent(kept.OpportunityType, incoming.OpportunityType);
    takeWhenPresent(kept.Directorate, incoming.Directorate);
  }
  takeLiveLifecycle(kept, incoming);
  mergeDates(kept, incoming);
  mergeAmounts(kept, incoming);
  fillWhenEmpty(kept.Eligibility, incoming.Eligibility);
  // When the live lifecycle was taken over above, Rolling already equals the incoming value, so
  // the closed record's flag cannot come back here.
  kept.Rolling = kept.Rolling || incoming.Rolling;
  kept.LastSeen = nowISO();
}

std::vector<Opportunity> canonicalizeProgress(std::vector<Opportunity> raw,
                                              const FusionProgress& progress) {
  std::vector<Opportunity> result;
  result.reserve(raw.size());
  OpportunityIndex index = newOpportunityIndex();
  for (std::size_t i = 0; i < raw.size(); ++i) {
    Opportunity& record = raw[i];
    // Untitled records are dropped, but their positions still count towards the handled number.
    if (trimSpace(record.Title).empty()) continue;
    const DuplicateMatch match = index.find(record, result);
    if (match.found()) {
      // Positions stay valid because result only grows inside this loop.
      const auto p = static_cast<std::size_t>(match.position);
      mergeOpportunity(result[p], record, match.reason);
      // The merge may have given the record a number or a new title or URL, and later records
      // should be able to match on those.
      index.index(p, result[p]);
    } else {
      record.DuplicateCount = duplicateCountOf(record.SourceRefs);
      result.push_back(std::move(record));
      index.index(result.size() - 1, result.back());
    }
    reportProgress(progress, i + 1, raw.size(), result.size());
  }
  // Sorting has to wait until the loop is done, as it would break the positions held in the index.
  sortByNextAction(result);
  return result;
}

SameOpportunity sameOpportunity(const Opportunity& a, const Opportunity& b) {
  const std::string numA = cleanOppNum(a.Number);
  const std::string numB = cleanOppNum(b.Number);
  // When both records have a number, the numbers alone decide: two different ones mean no match,
  // even with the same URL and title.
  if (!numA.empty() && !numB.empty()) {
    if (numA == numB) return {true, kReasonSameNumber};
    return {};
  }
  // Blank-only or query-only URLs normalise to nothing and name no page.
  const std::string urlA = normURL(a.URL);
  if (!urlA.empty() && urlA == normURL(b.URL)) return {true, kReasonSameURL};
  // Reached when a number is missing and the URLs did not match. A similar title is weak evidence,
  // so sponsor family and deadline must agree before the titles are compared.
  if (sponsorFamily(a) != sponsorFamily(b) || !deadlineCompatible(a, b)) return {};
  const TitleTokenSet ta = titleTokenSet(a.Title);
  const TitleTokenSet tb = titleTokenSet(b.Title);
  // The shared words are weighed against the sizes of both sets, so a short title contained in a
  // long one can be told from a near-equal pair.
  if (nearEqualTitleSets(sharedCount(ta, tb), ta.size(), tb.size())) {
    return {true, kReasonTitleMatch};
  }
  return {};
}

}  // namespace orvanta
