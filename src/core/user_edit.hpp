#pragma once

// A user edit is acknowledged only once it is on disk, and a failure means
// nothing changed: the edit is taken back in memory before 500 answers.

#include <functional>
#include <mutex>
#include <shared_mutex>

#include "core/app.hpp"
#include "core/http.hpp"

namespace orvanta {

// Holds saveMu from the change to the end of its save (and of its undo), so
// that no other save can write the change meanwhile. Lock order: saveMu,
// then mu.
class UserEdit {
 public:
  using Undo = std::function<void(State&)>;

  explicit UserEdit(App& app) : app_(app), saving_(app.saveMu) {}

  // Runs change(state) under the write lock of mu and returns its result.
  template <class Change>
  decltype(auto) apply(Change&& change) {
    StateWriteLock lock(app_);
    return std::forward<Change>(change)(app_.state);
  }

  // Saves the state. When that fails, runs undo under the write lock, logs,
  // answers 500 with the storage error and returns false.
  bool saveOrUndo(Reply& reply, const Undo& undo);

 private:
  App& app_;
  std::unique_lock<std::mutex> saving_;
};

}  // namespace orvanta
