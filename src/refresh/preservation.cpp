/*
 * Decides from a source's status, message and record count whether its fresh result can stand
 * alone, and picks the prior records to keep when it cannot. A record belongs to a row through its
 * references, so one fused from several sources can belong to several rows. The functions keep no
 * state between calls and return their own lists, which the caller joins to the fresh records.
 * Messages are judged by phrases found in their lower-cased text, so a collector's wording changes
 * what is kept.
 */
#include "refresh/preservation.hpp"

#include <algorithm>
#include <array>

#include "core/closed_record.hpp"
#include "core/text.hpp"
#include "refresh/fusion_keys.hpp"
#include "refresh/source_health.hpp"
#include "sources/grants_gov.hpp"

namespace orvanta {

namespace {

// Collector messages that say a source is reachable but has nothing open.
constexpr std::array<std::string_view, 13> kConfirmedEmptyPhrases = {
    "official page currently reports no open",
    "official page currently reports no current open",
    "official catalog reached; no current open",
    "official source reached; no current open",
    "no current open cycle",
    "no current open/rolling calls",
    "no current actionable calls",
    "no current open call detected",
    "no always-open application process",
    "current spring 2026 call is closed",
    "submission period closed",
    "does not accept unsolicited",
    "do not accept unsolicited",
};

// Messages that explain why a source returns fewer calls than before.
constexpr std::array<std::string_view, 7> kReductionPhrases = {
    "no current open",           "no open",       "currently closed",
    "submission period closed",  "not accepting", "does not accept unsolicited",
    "do not accept unsolicited",
};

// Matches the phrases exactly as written: they must be in lower case, and the caller must lower
// the text first.
template <std::size_t N>
bool containsPhrase(std::string_view lowered, const std::array<std::string_view, N>& phrases) {
  return std::any_of(phrases.begin(), phrases.end(),
                     [&](std::string_view p) { return lowered.find(p) != std::string_view::npos; });
}

// The row's side of the belongs-to test, folded once for all references.
class SourceRowMatcher {
 public:
  // id_ is a view into row.ID, so the row must outlive the matcher; the name is an owned, folded
  // copy.
  explicit SourceRowMatcher(const SourceHealth& row)
      : id_(row.ID), name_(toLowerUnicode(trimSpaceView(row.Name))) {}

  bool belongs(const SourceRef& ref) const {
    const std::string rs = toLowerUnicode(trimSpaceView(ref.Source));
    // A blank source belongs to no row. Without this test it would equal the name of a row whose
    // own name is blank.
    if (rs.empty()) return false;
    if (rs == name_) return true;
    // A source such as "Grants.gov NSF" holds both words; these two tests give it to the
    // Grants.gov row and keep it from the NSF one.
    if (id_ == "nsf-full") return rs.contains("nsf") && !rs.contains("grants.gov");
    if (id_ == "grantsgov") return rs.contains("grants.gov");
    return false;
  }

  bool belongsAny(const Opportunity& o) const {
    return std::any_of(o.SourceRefs.begin(), o.SourceRefs.end(),
                       [&](const SourceRef& r) { return belongs(r); });
  }

 private:
  std::string_view id_;
  std::string name_;
};

// Whether the record was read from a page isPage accepts: its own address
// or one of its references'.
template <class IsPage>
bool sitsOnPage(const Opportunity& o, const IsPage& isPage) {
  return isPage(o.URL) ||
         std::ranges::any_of(o.SourceRefs, [&](const SourceRef& r) { return isPage(r.URL); });
}

}  // namespace

bool sourceRefBelongsToSource(const SourceRef& ref, const SourceHealth& row) {
  return SourceRowMatcher(row).belongs(ref);
}

std::vector<Opportunity> priorRecordsForSource(std::span<const Opportunity> prior,
                                               const SourceHealth& row) {
  const SourceRowMatcher matcher(row);
  std::vector<Opportunity> kept;
  for (const Opportunity& o : prior) {
    if (!matcher.belongsAny(o)) continue;
    Opportunity copy = o;
    // The copy must start without references, because the filter below appends: left in place, the
    // matching ones would appear twice and the foreign ones would stay.
    copy.SourceRefs = List<SourceRef>::emptyValue();
    std::copy_if(o.SourceRefs.begin(), o.SourceRefs.end(), std::back_inserter(copy.SourceRefs),
                 [&](const SourceRef& r) { return matcher.belongs(r); });
    // The count copied with the record still covers the references of other sources, so it is
    // taken again from those left.
    copy.DuplicateCount = duplicateCountOf(copy.SourceRefs);
    kept.push_back(std::move(copy));
  }
  return kept;
}

std::vector<Opportunity> recordsOfPages(std::vector<Opportunity> records,
                                        const std::unordered_set<std::string>& pages) {
  // An empty page set matches nothing, so every record is dropped.
  std::erase_if(records, [&](const Opportunity& o) {
    return !sitsOnPage(o, [&](const std::string& url) { return pages.contains(url); });
  });
  return records;
}

UnreadPriorCalls priorCallsOnUndatedPages(std::span<const Opportunity> prior,
                                          const directSourceResult& result) {
  UnreadPriorCalls unread;
  if (result.Undated.empty()) return unread;
  // These views point into result.Undated, which outlives this call's use of them.
  std::vector<std::string_view> named;  // the pages noted, each once
  // The records come already cut to this row's references, so a page match rests on the record's
  // own address or on a reference of this source, not on another source's.
  for (Opportunity& o : priorRecordsForSource(prior, result.Source)) {
    if (opportunityIsClosedRecord(o)) continue;
    // The first matching page wins: a record that sits on two undated pages is kept once and
    // brings in only the first one's note.
    const auto page = std::ranges::find_if(result.Undated, [&](const UndatedPage& p) {
      return sitsOnPage(o, [&](const std::string& url) { return url == p.URL; });
    });
    if (page == result.Undated.end()) continue;
    // Two calls on one page give two records but a single note.
    if (std::ranges::find(named, page->URL) == named.end()) {
      named.push_back(page->URL);
      unread.pageNotes.push_back(page->Note);
    }
    unread.records.push_back(std::move(o));
  }
  return unread;
}

std::vector<Opportunity> priorListingsNotSeen(std::vector<Opportunity> prior,
                                              const std::unordered_set<std::string>& seenIDs) {
  // A listing is dropped if it is closed or was seen; any other stays, since a short enumeration
  // proves nothing about it.
  std::erase_if(prior, [&](const Opportunity& o) {
    return opportunityIsClosedRecord(o) || seenIDs.contains(grantsGovExternalID(o));
  });
  return prior;
}

std::int64_t currentPriorRecordCount(std::span<const Opportunity> prior, const SourceHealth& row) {
  const SourceRowMatcher matcher(row);
  return static_cast<std::int64_t>(
      std::count_if(prior.begin(), prior.end(), [&](const Opportunity& o) {
        return !opportunityIsClosedRecord(o) && matcher.belongsAny(o);
      }));
}

bool confirmedEmptySourceResult(const directSourceResult& result) {
  return statusIs(result.Status, kSourceOK) && result.Ops.empty() &&
         containsPhrase(toLowerUnicode(trimSpaceView(result.Message)), kConfirmedEmptyPhrases);
}

bool unconfirmedEmptySourceResult(const directSourceResult& result) {
  return statusIs(result.Status, kSourceOK) && result.Ops.empty() &&
         !confirmedEmptySourceResult(result);
}

bool shouldPreservePriorSourceResult(const directSourceResult& result) {
  // A failed or warned result keeps the prior records even when it brought some of its own, as its
  // coverage may be partial.
  if (statusIs(result.Status, kSourceError) || statusIs(result.Status, kSourceWarning)) {
    return true;
  }
  if (!result.Ops.empty()) return false;
  // An empty result with any status but OK also ends here as true, because confirmation asks for
  // OK.
  return !confirmedEmptySourceResult(result);
}

bool explicitSourceInventoryReduction(std::string_view message) {
  // These phrases are broader than the confirming ones: "no open" alone explains a drop, but does
  // not confirm that an empty source has no calls.
  return containsPhrase(toLowerUnicode(message), kReductionPhrases);
}

bool suspiciousOpportunitySourceDrop(std::span<const Opportunity> prior, std::int64_t freshCount,
                                     std::string_view status, std::string_view message,
                                     const SourceHealth& row) {
  // A failed source is not judged by its count here; shouldPreservePriorSourceResult covers
  // failures by status.
  if (!healthStatusSuccessful(status) || explicitSourceInventoryReduction(message)) return false;
  const std::int64_t n = currentPriorRecordCount(prior, row);
  // With 10 current prior records, 5 fresh ones are suspicious (500 < 550) and 6 are not (600).
  // Multiplying instead of dividing avoids rounding. With one or two prior records no drop is
  // suspicious, not even to zero.
  return n > 2 && (freshCount == 0 || 100 * freshCount < 55 * n);
}

std::string appendStableNote(std::string_view notes, std::string_view note) {
  const std::string_view trimmed = trimSpaceView(note);
  // This is a substring test, so a note that is part of a longer one counts as present. The notes
  // then go back unchanged, outer blanks included, which keeps repeated refreshes from growing the
  // text.
  if (trimmed.empty() || notes.contains(trimmed)) return std::string(notes);
  const std::string_view base = trimSpaceView(notes);
  if (base.empty()) return std::string(trimmed);
  return std::string(base) + " · " + std::string(trimmed);
}

}  // namespace orvanta
