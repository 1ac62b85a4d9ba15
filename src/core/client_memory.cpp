#include "core/client_memory.hpp"

namespace orvanta {

bool ClientMemory::pinShared(const void* owner, std::uint64_t bytes, bool force,
                             std::uint64_t spare) {
  std::lock_guard lock(pinsMu_);
  auto it = pins_.find(owner);
  if (it == pins_.end()) {
    if (force) {
      this->force(bytes);
    } else if (!take(bytes, spare)) {
      return false;
    }
    pins_.emplace(owner, Pin{1, bytes});
    return true;
  }
  // A later holder may keep more of the owner alive (its gzip form, made
  // since): that is held already, and counted from now on.
  if (bytes > it->second.bytes) {
    this->force(bytes - it->second.bytes);
    it->second.bytes = bytes;
  }
  ++it->second.holders;
  return true;
}

void ClientMemory::unpinShared(const void* owner) {
  std::lock_guard lock(pinsMu_);
  auto it = pins_.find(owner);
  if (it == pins_.end()) return;
  if (--it->second.holders > 0) return;
  give(it->second.bytes);
  pins_.erase(it);
}

}  // namespace orvanta
