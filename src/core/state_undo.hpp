#pragma once

// What an edit changed, recorded while it changes it, so that an edit whose
// save fails can be taken back exactly, without a copy of what it did not
// touch. Each step keeps the old value (or the removed records) and its
// position; steps are undone newest first, so every position is the one its
// step saw. Positions hold because only user edits add or remove roster
// records, and they take effect one group at a time.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/state.hpp"

namespace orvanta {

class StateUndo {
 public:
  using Step = std::move_only_function<void(State&)>;
  template <class Record>
  using ListOf = List<Record> State::*;

  // Sets a member of the state, keeping the old value.
  template <class T, class V>
  void set(State& state, T State::*member, V&& value) {
    keep(state, member);
    state.*member = std::forward<V>(value);
  }

  // Keeps a member of the state as it is now, before something changes it.
  template <class T>
  void keep(const State& state, T State::*member) {
    steps_.push_back(
        [member, old = state.*member](State& s) mutable { s.*member = std::move(old); });
  }

  // Sets a member of one record, keeping the old value when it differs.
  template <class Record, class T, class V>
  void setIn(State& state, ListOf<Record> list, std::size_t i, T Record::*member, V&& value) {
    T& slot = (state.*list)[i].*member;
    if (slot == value) return;
    steps_.push_back([list, i, member, old = std::exchange(slot, std::forward<V>(value))](
                         State& s) mutable { (s.*list)[i].*member = std::move(old); });
  }

  // Keeps a member of one record as it is now, before something changes it.
  template <class Record, class T>
  void keepIn(const State& state, ListOf<Record> list, std::size_t i, T Record::*member) {
    steps_.push_back([list, i, member, old = (state.*list)[i].*member](State& s) mutable {
      (s.*list)[i].*member = std::move(old);
    });
  }

  // Replaces one record whole, keeping the old one.
  template <class Record>
  void replace(State& state, ListOf<Record> list, std::size_t i, Record record) {
    steps_.push_back([list, i, old = std::exchange((state.*list)[i], std::move(record))](
                         State& s) mutable { (s.*list)[i] = std::move(old); });
  }

  template <class Record>
  void append(State& state, ListOf<Record> list, Record record) {
    const bool wasNull = (state.*list).isNull();
    (state.*list).push_back(std::move(record));
    steps_.push_back([list, wasNull](State& s) {
      (s.*list).pop_back();
      if (wasNull) (s.*list).setNull();
    });
  }

  // Removes the records pick chooses, keeping them with their positions.
  // Returns how many it removed.
  template <class Record, class Pick>
  std::size_t removeWhere(State& state, ListOf<Record> list, Pick pick) {
    List<Record>& records = state.*list;
    const bool wasNull = records.isNull();
    std::vector<std::pair<std::size_t, Record>> removed;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (pick(records[i])) {
        removed.emplace_back(i, std::move(records[i]));
      } else if (kept++ != i) {
        records[kept - 1] = std::move(records[i]);
      }
    }
    records.resize(kept);
    const std::size_t count = removed.size();
    steps_.push_back([list, wasNull, removed = std::move(removed)](State& s) mutable {
      List<Record>& back = s.*list;
      std::vector<Record>& records = back;
      std::vector<Record> merged = mergedAtPositions(std::move(records), std::move(removed));
      records.swap(merged);
      if (wasNull) back.setNull();
    });
    return count;
  }

  // Records a step of the caller's own.
  void add(Step step) { steps_.push_back(std::move(step)); }

  bool empty() const { return steps_.empty(); }

  // Takes every step back, newest first, and forgets them.
  void undo(State& state) {
    for (auto step = steps_.rbegin(); step != steps_.rend(); ++step) (*step)(state);
    steps_.clear();
  }

 private:
  // The kept records with the removed ones back at their positions.
  template <class Record>
  static std::vector<Record> mergedAtPositions(
      std::vector<Record> kept, std::vector<std::pair<std::size_t, Record>> removed) {
    std::vector<Record> merged;
    merged.reserve(kept.size() + removed.size());
    auto next = removed.begin();
    auto rest = kept.begin();
    while (next != removed.end() || rest != kept.end()) {
      if (next != removed.end() && next->first == merged.size()) {
        merged.push_back(std::move(next++->second));
      } else {
        merged.push_back(std::move(*rest++));
      }
    }
    return merged;
  }

  std::vector<Step> steps_;
};

}  // namespace orvanta
