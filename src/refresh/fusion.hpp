#pragma once

// Fusion of the raw records of one refresh into canonical opportunities, one
// per call, each listing every source stream that reported it; and the
// pairwise form of the same decision. Pure computation: no locks, no state.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "refresh/fusion_keys.hpp"
#include "refresh/opportunity_index.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

// Called with (raw records handled, raw count, canonical records so far).
using FusionProgress =
    std::function<void(std::int64_t handled, std::int64_t total, std::int64_t canonical)>;

// The kept references followed by the incoming ones, each distinct
// (source, URL, external id) once, in the order first seen.
List<SourceRef> mergeRefs(const List<SourceRef>& kept, const List<SourceRef>& incoming);

// How trusted a record's best source is: NSF pages 5, the NSF full catalogue
// 4, Grants.gov 3, any other source 2; 0 without references.
int sourcePriority(const Opportunity& o);

// Whether a's sources are more trusted than b's.
bool preferSource(const Opportunity& a, const Opportunity& b);

// Merges a duplicate into the kept record in place: references united, the
// more trusted source's descriptions, missing dates and texts filled, the
// widest amounts, the first reason kept. Identity, status and the user's,
// verification and match members of the kept record stay, except that a live
// duplicate of a closed or historical record gives it its status and dates.
void mergeOpportunity(Opportunity& kept, const Opportunity& incoming, std::string_view reason);

// One canonical record per call, sorted by next action date (undated last),
// then by match score descending, fusion order otherwise. Records with a blank
// title are dropped. The callback, when given, runs every 25 raw records and
// after the last.
std::vector<Opportunity> canonicalizeProgress(std::vector<Opportunity> raw,
                                              const FusionProgress& progress = {});

struct SameOpportunity {
  bool same = false;
  std::string_view reason{};
};

// The pairwise test: equal cleaned numbers (different ones decide "not the
// same"), equal URLs, or one sponsor family with near-equal titles and
// compatible deadlines.
SameOpportunity sameOpportunity(const Opportunity& a, const Opportunity& b);

}  // namespace orvanta
