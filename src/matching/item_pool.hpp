#pragma once

// Runs a list of independent work items on a few threads without a lock in
// the item loop: items are handed out by an atomic index in list order, each
// worker writes only its own item, and completions are counted in an atomic
// that the calling thread reads to report progress.

#include <cstddef>
#include <functional>

namespace orvanta {

struct ItemPool {
  std::size_t items = 0;
  std::size_t workers = 1;
  // Runs item i; called on a worker thread, never twice for one i.
  std::function<void(std::size_t i)> work;
  // Asked by each worker before it takes an item; once it answers yes the
  // workers stop taking items. May be empty. Called from several threads.
  std::function<bool()> cancelled;
  // Which completion counts (1..items) are progress steps, and the report of
  // one. Both run on the calling thread; every step is reported once, in
  // increasing order, also when the workers ran ahead.
  std::function<bool(std::size_t done)> isStep;
  std::function<void(std::size_t done)> report;
};

// Runs the pool and returns once every worker has ended; the number of
// items done. A cancel ends it early and leaves no thread waiting.
std::size_t runItemPool(const ItemPool& pool);

}  // namespace orvanta
