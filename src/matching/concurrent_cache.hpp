#pragma once

// A text-keyed map of shared, never-changed values behind a reader-writer
// lock: lookups share the lock, stores take it alone, and building a value
// happens outside it.

#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace orvanta {

template <class V>
class ConcurrentCache {
 public:
  using Value = std::shared_ptr<const V>;

  // The stored value, or null.
  Value find(const std::string& key) const {
    std::shared_lock lock(mu_);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
  }

  // Stores the value; the last store of a key stays. With a limit, a cache
  // holding more entries than the limit is emptied first.
  void store(const std::string& key, Value value, std::size_t limit = 0) {
    std::unique_lock lock(mu_);
    if (limit > 0 && entries_.size() > limit) entries_.clear();
    entries_[key] = std::move(value);
  }

  // Stores the value unless the key holds one; returns the value kept.
  Value storeFirst(const std::string& key, Value value) {
    std::unique_lock lock(mu_);
    return entries_.try_emplace(key, std::move(value)).first->second;
  }

  // Calls f(key, value) for every entry, under the shared lock.
  template <class F>
  void forEach(F f) const {
    std::shared_lock lock(mu_);
    for (const auto& [key, value] : entries_) f(key, value);
  }

  std::size_t size() const {
    std::shared_lock lock(mu_);
    return entries_.size();
  }

  void clear() {
    std::unique_lock lock(mu_);
    entries_.clear();
  }

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, Value> entries_;
};

}  // namespace orvanta
