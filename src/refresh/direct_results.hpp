#pragma once

// How the refresh treats one direct funder source's result: a suspicious
// shrink or an untrusted result keeps the source's prior records beside the
// fresh ones, and the row's message says so.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "refresh/nsf_coverage.hpp"
#include "refresh/preservation.hpp"

namespace orvanta {

// Takes the prior records the pass keeps and returns how many it appended.
using PreserveRecords = std::function<std::int64_t(std::vector<Opportunity>)>;

// The row's report for a result whose fresh records the pass already took:
// the status word, the amended message, and the fresh plus preserved count.
SourceReport treatDirectSourceResult(const directSourceResult& result,
                                     std::span<const Opportunity> prior,
                                     const PreserveRecords& preserve);

}  // namespace orvanta
