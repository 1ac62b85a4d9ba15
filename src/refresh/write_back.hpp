#pragma once

// Writing a new opportunity list or signal feed over the live one without
// losing what changed meanwhile. A pass builds its lists from a snapshot; while
// it runs the user may mark opportunities and signals and a closed query may
// add or update records. The tables that find those changes are built before
// the write lock is taken; the reconciliation itself runs under it.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "refresh/opportunity_index.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

class OpportunityReconciler {
 public:
  // snapshot: the list the pass started from; fresh: the pass's new list,
  // which reconcileLocked changes. Both must outlive the reconciler.
  OpportunityReconciler(const std::vector<Opportunity>& snapshot, std::vector<Opportunity>& fresh);

  // The caller holds the write lock of mu. Records added to the live list
  // meanwhile join the new list, or, when it already holds their call, hand
  // their marks, tags, verification and query terms to that record; a record
  // changed meanwhile hands the user's marks to its counterpart, or replaces a
  // historical counterpart whole. Without concurrent changes nothing happens.
  void reconcileLocked(const std::vector<Opportunity>& live);

 private:
  const Opportunity* snapshotTwin(const Opportunity& live) const;
  Opportunity* counterpart(const Opportunity& live);

  std::vector<Opportunity>& fresh_;
  std::unordered_map<std::string, const Opportunity*> snapshotByID_;
  std::unordered_map<std::string, std::size_t> freshByID_;
  std::size_t indexedCount_ = 0;
  OpportunityIndex freshIndex_;
};

// Hands every live signal's priority, its time and tags, when they differ from
// the snapshot's twin, to the fresh signal with the same id. The caller holds
// the write lock of mu; the snapshot table is built before.
class NewsMarksReconciler {
 public:
  explicit NewsMarksReconciler(const std::vector<NewsItem>& snapshot);
  void reconcileLocked(const std::vector<NewsItem>& live, std::vector<NewsItem>& fresh) const;

 private:
  std::unordered_map<std::string, const NewsItem*> snapshotByID_;
};

}  // namespace orvanta
