#pragma once

// The memory that clients make the server hold: input read and not yet used,
// request heads and bodies, the parts of parsed forms and the replies a slow
// reader has not taken, shared ones included. However many clients there are
// and whatever they send, the server holds no more than this for them,
// beside a small fixed part per connection.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace orvanta {

class ClientMemory {
 public:
  explicit ClientMemory(std::uint64_t total) : total_(total) {}

  // Takes n bytes and leaves at least `spare` free; false, taking none, when
  // they do not fit.
  bool take(std::uint64_t n, std::uint64_t spare = 0) {
    std::uint64_t used = used_.load();
    do {
      if (!fits(used, n, spare)) return false;
    } while (!used_.compare_exchange_weak(used, used + n));
    notePeak(used + n);
    return true;
  }
  // Whether n bytes would fit now, leaving `spare` free.
  bool hasRoom(std::uint64_t n, std::uint64_t spare) const { return fits(used_.load(), n, spare); }
  // Takes n bytes even past the total: for what is already held and cannot
  // be refused any more. What comes after is refused until it is given back.
  void force(std::uint64_t n) { notePeak(used_.fetch_add(n) + n); }
  void give(std::uint64_t n) { used_.fetch_sub(n); }

  std::uint64_t inUse() const { return used_.load(); }
  std::uint64_t total() const { return total_; }

  // The most in use at once since the peak was last started anew.
  std::uint64_t peak() const { return peak_.load(); }
  // Starts the peak anew from what is in use now.
  void resetPeak() { peak_.store(used_.load()); }

  // Bytes that replies to several clients share (the state reply of one
  // generation) stay in memory until the last of them is sent: they are
  // counted once, by the first reply that holds them, until the last one lets
  // go. False, counting nothing, when they are not counted yet and do not fit
  // leaving `spare` free (unless forced).
  bool pinShared(const void* owner, std::uint64_t bytes, bool force, std::uint64_t spare);
  void unpinShared(const void* owner);

 private:
  // Past the total (after a forced count) nothing more fits.
  bool fits(std::uint64_t used, std::uint64_t n, std::uint64_t spare) const {
    return used <= total_ && n <= total_ - used && total_ - used - n >= spare;
  }
  void notePeak(std::uint64_t used) {
    std::uint64_t peak = peak_.load(std::memory_order_relaxed);
    while (used > peak && !peak_.compare_exchange_weak(peak, used)) {
    }
  }

  struct Pin {
    std::uint64_t holders = 0;
    std::uint64_t bytes = 0;
  };

  const std::uint64_t total_;
  std::atomic<std::uint64_t> used_{0};
  std::atomic<std::uint64_t> peak_{0};
  std::mutex pinsMu_;
  std::unordered_map<const void*, Pin> pins_;
};

// One holder's part of the clients' memory (a connection's input, a request,
// a reply), given back when the holder lets go of what it counted.
class MemoryShare {
 public:
  explicit MemoryShare(ClientMemory& memory) : memory_(memory) {}
  ~MemoryShare() { release(); }
  MemoryShare(const MemoryShare&) = delete;
  MemoryShare& operator=(const MemoryShare&) = delete;

  // Counts n bytes more, leaving `spare` free for others; false, counting
  // nothing, when they do not fit.
  bool grow(std::uint64_t n, std::uint64_t spare = 0) {
    if (n == 0) return true;
    if (!memory_.take(n, spare)) return false;
    held_ += n;
    return true;
  }
  // Counts exactly n bytes, past the total if need be: for what is held
  // already.
  void setTo(std::uint64_t n) {
    if (n > held_) memory_.force(n - held_);
    if (n < held_) memory_.give(held_ - n);
    held_ = n;
  }
  void release() { setTo(0); }
  std::uint64_t held() const { return held_; }

 private:
  ClientMemory& memory_;
  std::uint64_t held_ = 0;
};

// One reply's hold on shared bytes, let go when the reply is done with them.
class SharedHold {
 public:
  explicit SharedHold(ClientMemory& memory) : memory_(memory) {}
  ~SharedHold() { release(); }
  SharedHold(const SharedHold&) = delete;
  SharedHold& operator=(const SharedHold&) = delete;

  // Holds the owner's bytes, counted as ClientMemory::pinShared says.
  bool hold(const void* owner, std::uint64_t bytes, bool force, std::uint64_t spare) {
    release();
    if (!memory_.pinShared(owner, bytes, force, spare)) return false;
    owner_ = owner;
    return true;
  }
  void release() {
    if (owner_) memory_.unpinShared(std::exchange(owner_, nullptr));
  }

 private:
  ClientMemory& memory_;
  const void* owner_ = nullptr;
};

// The heap memory of a text: none while it fits inside the string itself.
inline std::size_t heapBytes(const std::string& s) {
  return s.capacity() > std::string().capacity() ? s.capacity() : 0;
}

}  // namespace orvanta
