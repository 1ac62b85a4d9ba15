#pragma once

// The state of the saves' group commit (core/group_commit.hpp has the
// functions): a change made in memory waits for a save that holds it, and
// one save serves every change made while the previous one was written.

#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvanta {

struct CommitTicket;

struct CommitQueue {
  std::mutex mu;  // guards the members below
  std::condition_variable changed;
  bool writing = false;  // a save is being written: user edits wait to change the state
  int atGate = 0;        // user edits waiting for that save to end
  int changing = 0;      // user edits past the gate that have not joined a save yet
  std::vector<CommitTicket*> joined;  // waiting for the next save, oldest first
};

}  // namespace orvanta
