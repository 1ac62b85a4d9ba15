#pragma once

// The comparison keys of duplicate fusion: cleaned numbers, normalised URLs,
// sponsor families and title token sets, with the near-equal title test that
// the index and the pairwise comparison share.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "refresh/opportunity_records.hpp"

namespace orvanta {

// Distinct title tokens in ascending byte order.
using TitleTokenSet = std::vector<std::string>;

// Trimmed and upper-cased, one leading "NSF " then one leading "NSF-" removed,
// the rest through norm: "NSF 24-570", "nsf-24-570", "24-570" give "24570".
std::string cleanOppNum(std::string_view number);

// Lower-cased, trimmed, one trailing "/" removed, then cut before the first "?".
std::string normURL(std::string_view url);

// "nsf" for the National Science Foundation by name or by the word "nsf" in
// sponsor and agency; else norm of the sponsor (empty when it has no letter
// or digit, which keeps the record out of title matching).
std::string sponsorFamily(const Opportunity& o);

// The distinct tokenSequence tokens of a title, bigrams included.
TitleTokenSet titleTokenSet(std::string_view title);

// The tokens joined with U+001F; empty for an empty set.
std::string titleSetSignature(const TitleTokenSet& set);

// Distinct source streams among the references: the lower-case trimmed source,
// else the normalised URL; references with neither do not count.
std::int64_t uniqueSourceCount(std::span<const SourceRef> refs);
// A record's duplicate count: its distinct streams, at least its own one
// even when no reference names a source or URL.
std::int64_t duplicateCountOf(std::span<const SourceRef> refs);

// Elements two ascending, duplicate-free vectors share.
template <class T>
std::size_t sharedCount(const std::vector<T>& a, const std::vector<T>& b) {
  std::size_t shared = 0;
  for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end();) {
    if (*i < *j) {
      ++i;
    } else if (*j < *i) {
      ++j;
    } else {
      ++shared, ++i, ++j;
    }
  }
  return shared;
}

// Jaccard similarity shared / (a + b - shared) of 0.9 or more, decided in
// whole numbers so the boundary is exact; false when either set is empty.
bool nearEqualTitleSets(std::size_t shared, std::size_t sizeA, std::size_t sizeB);

// Jaccard similarity of two token sets: shared tokens over all distinct ones,
// 0 when either is empty.
double titleSetSimilarity(const TitleTokenSet& a, const TitleTokenSet& b);

// titleSetSimilarity of the titles' token sets.
double titleSimilarity(std::string_view a, std::string_view b);

// Either full deadline is empty or both are equal.
bool deadlineCompatible(const Opportunity& a, const Opportunity& b);

}  // namespace orvanta
