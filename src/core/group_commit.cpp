#include "core/group_commit.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "core/log.hpp"

namespace orvanta {

struct CommitTicket {
  const CommitUndo* undo = nullptr;
  std::uint64_t number = 0;  // of the change undo takes back
  std::optional<Status> outcome;
};

namespace {

Status writeCatching(App& app) {
  try {
    return writeStateFile(app);
  } catch (const std::exception& e) {
    return fail(std::string("save state: ") + e.what());
  }
}

// A failed write takes back every change of its group, newest first.
void undoGroup(App& app, std::vector<CommitTicket*> group) {
  std::ranges::stable_sort(group, std::greater<>{}, &CommitTicket::number);
  StateWriteLock lock(app);
  for (CommitTicket* ticket : group) {
    if (ticket->undo) (*ticket->undo)(app.state);
  }
}

// Writes for everyone who joined so far. Called with the queue locked and no
// write under way; returns with it locked again.
void writeForGroup(App& app, std::unique_lock<std::mutex>& lock) {
  CommitQueue& queue = app.commits;
  queue.writing = true;
  std::vector<CommitTicket*> group = std::exchange(queue.joined, {});
  lock.unlock();
  Status saved = writeCatching(app);
  if (!saved) undoGroup(app, group);
  lock.lock();
  for (CommitTicket* ticket : group) ticket->outcome = saved;
  queue.writing = false;
  queue.changed.notify_all();
}

// No write is under way, and every user edit that waited for the last one
// or is changing the state has joined, so that one write serves them all.
bool readyToWrite(const CommitQueue& queue) {
  return !queue.writing && queue.atGate == 0 && queue.changing == 0;
}

}  // namespace

void beginUserChange(App& app) {
  CommitQueue& queue = app.commits;
  std::unique_lock lock(queue.mu);
  if (queue.writing) {
    ++queue.atGate;
    queue.changed.wait(lock, [&] { return !queue.writing; });
    --queue.atGate;
  }
  ++queue.changing;
}

void leaveUserChange(App& app) {
  CommitQueue& queue = app.commits;
  std::lock_guard lock(queue.mu);
  --queue.changing;
  queue.changed.notify_all();
}

std::uint64_t numberUserChange(App&) {
  // One count for the process: only the order of one App's changes matters,
  // and each App numbers its changes under its write lock.
  static std::atomic<std::uint64_t> changes{0};
  return ++changes;
}

Status joinNextSave(App& app, const CommitUndo* undo, std::uint64_t number, bool userChange) {
  CommitQueue& queue = app.commits;
  CommitTicket ticket{undo, number, std::nullopt};
  std::unique_lock lock(queue.mu);
  queue.joined.push_back(&ticket);
  if (userChange) --queue.changing;
  queue.changed.notify_all();
  while (!ticket.outcome) {
    if (readyToWrite(queue)) {
      writeForGroup(app, lock);
    } else {
      queue.changed.wait(lock);
    }
  }
  return *ticket.outcome;
}

}  // namespace orvanta
