/*
 * Carries what changed in the live lists during a pass into the lists that pass built. For
 * opportunities, the constructor indexes the snapshot by id and the new list by id and by
 * likeness; reconcileLocked then compares each live record with its snapshot twin. No twin means
 * the record was added meanwhile, and a differing twin means it was changed. Signals follow the
 * same idea by id alone, and only their marks count. The tables hold pointers into the snapshot
 * and positions in the new list, so neither list may be altered between construction and
 * reconciliation.
 */
#include "refresh/write_back.hpp"

#include <span>

#include "refresh/history.hpp"
#include "refresh/opportunity_tags.hpp"

namespace orvanta {

namespace {

// The user's marks that a record changed meanwhile carries to its counterpart.
void carryUserMarks(const Opportunity& live, Opportunity& to) {
  copyUserMarks(live, to);
  // The live terms replace the counterpart's here, whereas joinAddedRecord unites both sides.
  to.HistoricalQueryTerms = live.HistoricalQueryTerms;
}

// A record added meanwhile (a closed query's find) whose call the pass's list
// already holds: its user side joins that record rather than being dropped.
// Marks it holds are set, its tags join, its verification stands, and its
// query terms join; nothing the pass's record holds is cleared.
void joinAddedRecord(const Opportunity& added, Opportunity& to) {
  // A mark and its time move together, so the added record's time wins even where the target was
  // already marked.
  if (added.Priority) {
    to.Priority = true;
    to.PriorityAt = added.PriorityAt;
  }
  if (added.CountdownPinned) {
    to.CountdownPinned = true;
    to.CountdownPinnedAt = added.CountdownPinnedAt;
  }
  if (!added.Tags.empty()) {
    std::vector<std::string> tags(to.Tags.begin(), to.Tags.end());
    tags.insert(tags.end(), added.Tags.begin(), added.Tags.end());
    to.Tags = normalizeOpportunityTags(tags);
  }
  // An empty VerifiedAt means the added record brings no verification, and the target keeps its
  // own. Otherwise the three members move as a set so that time, status and message describe the
  // same check.
  if (!added.VerifiedAt.empty()) {
    to.VerifiedAt = added.VerifiedAt;
    to.VerificationStatus = added.VerificationStatus;
    to.VerificationMessage = added.VerificationMessage;
  }
  addHistoricalQueryTerm(to.HistoricalQueryTerms, added.HistoricalQueryTerms);
}

template <class Record>
std::unordered_map<std::string, const Record*> byID(const std::vector<Record>& records) {
  std::unordered_map<std::string, const Record*> table;
  table.reserve(records.size());
  // The table points into the vector, which must not be resized while the table is used. When an
  // id occurs twice, emplace keeps the first record.
  for (const Record& r : records) table.emplace(r.ID, &r);
  return table;
}

}  // namespace

OpportunityReconciler::OpportunityReconciler(const std::vector<Opportunity>& snapshot,
                                             std::vector<Opportunity>& fresh)
    : fresh_(fresh),
      snapshotByID_(byID(snapshot)),
      indexedCount_(fresh.size()),
      freshIndex_(newOpportunityIndex()) {
  freshByID_.reserve(fresh.size());
  for (std::size_t p = 0; p < fresh.size(); ++p) {
    freshByID_.emplace(fresh[p].ID, p);
    freshIndex_.index(p, fresh[p]);
  }
}

const Opportunity* OpportunityReconciler::snapshotTwin(const Opportunity& live) const {
  const auto it = snapshotByID_.find(live.ID);
  return it == snapshotByID_.end() ? nullptr : it->second;
}

Opportunity* OpportunityReconciler::counterpart(const Opportunity& live) {
  // The id decides first; the likeness index is asked only for a record whose id the new list
  // lacks, as when the pass holds the same call under another id.
  if (const auto it = freshByID_.find(live.ID); it != freshByID_.end()) return &fresh_[it->second];
  const std::span<const Opportunity> indexed(fresh_.data(), indexedCount_);
  const DuplicateMatch match = freshIndex_.find(live, indexed);
  return match.found() ? &fresh_[static_cast<std::size_t>(match.position)] : nullptr;
}

void OpportunityReconciler::reconcileLocked(const std::vector<Opportunity>& live) {
  // Additions are gathered and appended after the loop, so the positions in both tables stay valid
  // while counterparts are looked up.
  std::vector<Opportunity> addedMeanwhile;
  for (const Opportunity& record : live) {
    const Opportunity* twin = snapshotTwin(record);
    if (twin == nullptr) {
      if (Opportunity* target = counterpart(record)) {
        joinAddedRecord(record, *target);
      } else {
        addedMeanwhile.push_back(record);
      }
      continue;
    }
    if (*twin == record) continue;
    Opportunity* target = counterpart(record);
    // The pass's list has no record for this call, so a change to it is not carried over and the
    // record is not brought back.
    if (target == nullptr) continue;
    if (target->Historical) {
      *target = record;
      // The live record may not be flagged historical, so the flag is set again after the whole
      // record is copied.
      target->Historical = true;
    } else {
      carryUserMarks(record, *target);
    }
  }
  if (addedMeanwhile.empty()) return;
  fresh_ = appendHistoricalOpportunities(std::move(fresh_), addedMeanwhile).Records;
}

NewsMarksReconciler::NewsMarksReconciler(const std::vector<NewsItem>& snapshot)
    : snapshotByID_(byID(snapshot)) {}

void NewsMarksReconciler::reconcileLocked(const std::vector<NewsItem>& live,
                                          std::vector<NewsItem>& fresh) const {
  std::unordered_map<std::string, NewsItem*> freshByID;
  for (NewsItem& item : fresh) freshByID.emplace(item.ID, &item);
  for (const NewsItem& item : live) {
    const auto twin = snapshotByID_.find(item.ID);
    // A signal that arrived after the snapshot is passed over here and is not added to the new
    // feed.
    if (twin == snapshotByID_.end()) continue;
    const NewsItem& before = *twin->second;
    if (before.Priority == item.Priority && before.PriorityAt == item.PriorityAt &&
        before.Tags == item.Tags) {
      continue;
    }
    if (const auto it = freshByID.find(item.ID); it != freshByID.end()) {
      copyUserMarks(item, *it->second);
    }
  }
}

}  // namespace orvanta
