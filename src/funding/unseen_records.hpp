#pragma once

// The records of one page of an award search that earlier pages did not
// bring: a search counts each record once against the total it was promised.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace orvanta {

// Moves onto `into` the records whose key (keyOf) is not yet in `seen`, and
// adds their keys; returns how many were new.
template <class Record, class KeyOf>
std::int64_t keepUnseen(std::vector<Record> records, std::unordered_set<std::string>& seen,
                        std::vector<Record>& into, KeyOf keyOf) {
  std::int64_t fresh = 0;
  for (Record& record : records) {
    if (!seen.insert(keyOf(record)).second) continue;
    into.push_back(std::move(record));
    ++fresh;
  }
  return fresh;
}

}  // namespace orvanta
