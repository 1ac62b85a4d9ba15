#pragma once

// A user edit is acknowledged only once it is on disk, and a failure means
// nothing changed: the edit is taken back in memory before 500 answers.

#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string_view>

#include "core/app.hpp"
#include "core/http.hpp"

namespace orvanta {

// An edit changes the state only while no save is being written, then joins
// the next save (which serves every edit made meanwhile) and waits for it.
// Lock order: the commit queue's lock, then mu.
class UserEdit {
 public:
  using Undo = std::function<void(State&)>;

  explicit UserEdit(App& app) : app_(app) {}
  ~UserEdit();
  UserEdit(const UserEdit&) = delete;
  UserEdit& operator=(const UserEdit&) = delete;

  // Runs change(state) under the write lock of mu and returns its result.
  template <class Change>
  decltype(auto) apply(Change&& change) {
    beginChange();
    StateWriteLock lock(app_);
    Numbered numbered(app_, number_);
    return std::forward<Change>(change)(app_.state);
  }

  // Waits for a save that holds the change and returns its outcome. When
  // that save fails, undo has run under the write lock (with the undos of the
  // other edits the save held, newest first).
  Status save(const Undo& undo);

  // The same for a route: a failure is logged and answered 500 with the
  // storage error after failurePrefix, and false returned.
  bool saveOrUndo(Reply& reply, const Undo& undo, std::string_view failurePrefix = "");

 private:
  void beginChange();

  // Numbers the change as it ends, under the write lock, whatever it returns.
  struct Numbered {
    App& app;
    std::uint64_t& number;
    ~Numbered();
  };

  App& app_;
  bool changing_ = false;     // counted as changing the state, not yet joined to a save
  std::uint64_t number_ = 0;  // of the last change made
};

}  // namespace orvanta
