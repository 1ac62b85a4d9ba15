#pragma once

// What a scholarly verification job reads of the state: copies of the people
// and of the hierarchy, taken under the read lock, so the job's network work
// needs no lock.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/state.hpp"

namespace orvanta {

struct App;

struct ScholarlySnapshot {
  State hierarchy;  // institutions, colleges and departments only
  std::vector<Faculty> people;
};

// Takes the read lock of mu; the caller must not hold it.
ScholarlySnapshot takeScholarlySnapshot(App& app);

// Sets the running job's detail and percentage, keeping its stage (a cancel
// request's "Cancelling…" stays until the job ends). Takes the write lock.
void setScholarlyJobDetail(App& app, std::string_view detail, std::int64_t percent);

}  // namespace orvanta
