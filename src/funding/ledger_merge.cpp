/*
 * Joins a refresh's award records with the stored ledger and puts the result in display order.
 * mergeFundedProjectRefresh drives the work: it files the prior automatic records by source key,
 * brings each fresh record into line with its stored counterpart, folds fresh duplicates together,
 * and then adds the stored records that the refresh missed but that have durable identity. The
 * smaller merge functions decide field by field which value wins. Sorting is a separate last step,
 * since the merge leaves records in the order their keys were met.
 */
#include "funding/ledger_merge.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "funding/funded_project_key.hpp"
#include "funding/project_dates.hpp"
#include "refresh/preservation.hpp"
#include "roster/faculty_identity.hpp"

namespace orvanta {

namespace {

std::size_t trimmedLength(std::string_view s) { return trimSpaceView(s).size(); }
bool blank(std::string_view s) { return trimSpaceView(s).empty(); }

// Lengths are compared after trimming, so padding does not win, but the text is copied untrimmed.
// On equal length the kept text stays.
void takeLonger(std::string& kept, const std::string& other) {
  if (blank(kept) || trimmedLength(kept) < trimmedLength(other)) kept = other;
}
void takeIfBlank(std::string& kept, const std::string& other) {
  if (blank(kept)) kept = other;
}
// Compares as text, which follows time only for dates written year first with fixed widths. An
// empty string sorts before any other, so a missing date never replaces a known one.
void takeLater(std::string& kept, const std::string& other) {
  if (other > kept) kept = other;
}

// The result is empty when the link has neither an id nor a usable name. A link known by id and
// one known by name alone get different keys and stay separate.
std::string linkKey(const FundedProjectFacultyRole& link) {
  std::string_view id = trimSpaceView(link.FacultyID);
  return id.empty() ? normPersonName(link.FacultyName) : std::string(id);
}

// Confidence decides first and the role only breaks a tie. Two equal links give false both ways,
// so the one already held stays.
bool strongerLink(const FundedProjectFacultyRole& a, const FundedProjectFacultyRole& b) {
  if (a.Confidence != b.Confidence) return a.Confidence > b.Confidence;
  return fundedRoleRank(a.Role) > fundedRoleRank(b.Role);
}

template <class T>
std::vector<T> concatenated(const std::vector<T>& first, const std::vector<T>& second) {
  std::vector<T> all(first);
  all.insert(all.end(), second.begin(), second.end());
  return all;
}

// What a user-edited stored record keeps over the source's fresh values.
void takeUserEdits(FundedProject& fresh, const FundedProject& edited) {
  // Fields not listed here, such as SourceURL, FiscalAmounts and SourceVerifiedAt, keep the
  // refreshed values.
  fresh.Title = edited.Title;
  fresh.Sponsor = edited.Sponsor;
  fresh.Agency = edited.Agency;
  fresh.Program = edited.Program;
  fresh.AwardNumber = edited.AwardNumber;
  fresh.ProjectNumber = edited.ProjectNumber;
  fresh.AwardAmount = edited.AwardAmount;
  fresh.AttributedAmount = edited.AttributedAmount;
  fresh.LatestFYAmount = edited.LatestFYAmount;
  fresh.StartDate = edited.StartDate;
  fresh.EndDate = edited.EndDate;
  fresh.Status = edited.Status;
  fresh.Organization = edited.Organization;
  fresh.AtQRU = edited.AtQRU;
  fresh.Abstract = edited.Abstract;
  fresh.Faculty = edited.Faculty;
  fresh.Notes = edited.Notes;
  // Carries the mark forward; without it the next refresh would treat the record as unedited and
  // overwrite the user's values.
  fresh.UserEdited = true;
}

// Records under their source keys, in the order the keys were first seen.
class KeyedRecords {
 public:
  // The pointer is good only until the next put of a new key, which may grow the vector and move
  // the records.
  FundedProject* find(const std::string& key) {
    auto at = index_.find(key);
    return at == index_.end() ? nullptr : &records_[at->second];
  }
  // Replacing a record keeps its original position, so with a repeated key the last record wins
  // but stands where the first one did.
  void put(const std::string& key, FundedProject record) {
    if (FundedProject* held = find(key)) {
      *held = std::move(record);
      return;
    }
    index_.emplace(key, records_.size());
    keys_.push_back(key);
    records_.push_back(std::move(record));
  }
  std::size_t size() const { return records_.size(); }
  const std::string& keyAt(std::size_t i) const { return keys_[i]; }
  FundedProject& at(std::size_t i) { return records_[i]; }
  // Leaves the index and keys behind without their records, so it must be the last call on the
  // object.
  std::vector<FundedProject> take() { return std::move(records_); }

 private:
  // Maps a key to its position, which is the same in keys_ and records_. Positions stay right
  // because records are never removed one by one.
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::string> keys_;
  std::vector<FundedProject> records_;
};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

int fundedRoleRank(std::string_view role) {
  std::string r = toLowerUnicode(trimSpaceView(role));
  // "pi" must be the whole text, since searching for it inside the role would also match "co-pi".
  if (r == "pi" || contains(r, "principal investigator")) return 3;
  if (contains(r, "co-pi") || contains(r, "co principal")) return 2;
  return 1;
}

// The target's own entries survive only if the caller includes them in the list, which is why
// callers pass both lists joined. For example 2022: 100, 2022: 80 and 2023: 50 become 2022: 100
// and 2023: 50.
void mergeFiscalAmounts(List<FiscalAmount>& target, const std::vector<FiscalAmount>& entries) {
  std::map<std::int64_t, std::int64_t> byYear;
  for (const FiscalAmount& entry : entries) {
    if (entry.FiscalYear <= 0 || entry.Amount <= 0) continue;
    auto& amount = byYear[entry.FiscalYear];
    amount = std::max(amount, entry.Amount);
  }
  // Tested before the clear, so a list without a usable entry cannot wipe what the target holds.
  if (byYear.empty()) return;
  target.clear();
  for (auto [year, amount] : byYear) target.push_back({year, amount});
}

List<FundedProjectFacultyRole> mergeFundedLinks(
    const std::vector<FundedProjectFacultyRole>& links) {
  std::map<std::string, FundedProjectFacultyRole> byKey;
  for (const FundedProjectFacultyRole& link : links) {
    std::string key = linkKey(link);
    if (key.empty()) continue;
    // try_emplace leaves the held link alone when the key exists, so the two can then be compared.
    // The map also gives the key order of the result.
    auto [held, added] = byKey.try_emplace(std::move(key), link);
    if (!added && strongerLink(link, held->second)) held->second = link;
  }
  List<FundedProjectFacultyRole> merged = {};
  for (auto& [key, link] : byKey) merged.push_back(std::move(link));
  return merged;
}

// Where neither side is better, the first argument wins, and fields not touched here, such as
// Status and Notes, stay as it had them. Amounts take the larger value and not the sum because
// both records describe one award: 100 and 80 give 100, not 180.
FundedProject mergeDuplicateFundedProjectRecord(FundedProject kept, const FundedProject& other) {
  takeLonger(kept.Title, other.Title);
  takeLonger(kept.Program, other.Program);
  for (auto member :
       {&FundedProject::Sponsor, &FundedProject::Agency, &FundedProject::AwardNumber,
        &FundedProject::ProjectNumber, &FundedProject::Organization, &FundedProject::SourceURL}) {
    takeIfBlank(kept.*member, other.*member);
  }
  if (trimmedLength(kept.Abstract) < trimmedLength(other.Abstract)) kept.Abstract = other.Abstract;
  kept.AwardAmount = std::max(kept.AwardAmount, other.AwardAmount);
  kept.AttributedAmount = std::max(kept.AttributedAmount, other.AttributedAmount);
  kept.LatestFYAmount = std::max(kept.LatestFYAmount, other.LatestFYAmount);
  // An empty start date sorts before every real one, so it must be excluded explicitly or it would
  // pass as the earliest.
  if (kept.StartDate.empty() || (!other.StartDate.empty() && other.StartDate < kept.StartDate)) {
    kept.StartDate = other.StartDate;
  }
  takeLater(kept.EndDate, other.EndDate);
  kept.AtQRU = kept.AtQRU || other.AtQRU;
  takeLater(kept.SourceVerifiedAt, other.SourceVerifiedAt);
  takeLater(kept.UpdatedAt, other.UpdatedAt);

  mergeFiscalAmounts(kept.FiscalAmounts, concatenated(kept.FiscalAmounts, other.FiscalAmounts));
  kept.Faculty = mergeFundedLinks(concatenated(kept.Faculty, other.Faculty));
  return kept;
}

// With a stored award of 500 and a fresh one of 300, the record goes back to 500 and gets the
// note. A stored amount of zero or less is never restored.
void stabilizeFundedProjectAmounts(FundedProject& fresh, const FundedProject& old) {
  if (fresh.UserEdited || old.UserEdited) return;
  bool retained = false;
  auto keepLarger = [&](std::int64_t FundedProject::*amount) {
    if (old.*amount > 0 && fresh.*amount < old.*amount) {
      fresh.*amount = old.*amount;
      retained = true;
    }
  };
  keepLarger(&FundedProject::AwardAmount);
  keepLarger(&FundedProject::AttributedAmount);
  // Unlike the totals, this amount may go down: a fresh 200 replaces a stored 300, and only a zero
  // brings the stored value back.
  if (old.LatestFYAmount > 0 && fresh.LatestFYAmount == 0) {
    fresh.LatestFYAmount = old.LatestFYAmount;
    retained = true;
  }
  // A year restored or raised here does not set retained, so it adds no note by itself.
  mergeFiscalAmounts(fresh.FiscalAmounts, concatenated(old.FiscalAmounts, fresh.FiscalAmounts));
  if (retained) fresh.Notes = appendStableNote(fresh.Notes, kRetainedAmountNote);
}

std::vector<FundedProject> mergeFundedProjectRefresh(std::vector<FundedProject> prior,
                                                     std::vector<FundedProject> fresh,
                                                     const KeySet& deleted) {
  std::vector<FundedProject> manual;
  KeyedRecords stored;
  for (FundedProject& project : prior) {
    if (project.Manual) {
      manual.push_back(std::move(project));
    } else {
      // The key is taken before the move, while the record still has its fields.
      std::string key = fundedProjectSourceKey(project);
      stored.put(key, std::move(project));
    }
  }

  KeyedRecords result;
  for (FundedProject& record : fresh) {
    std::string key = fundedProjectSourceKey(record);
    // A tombstone blocks the record even when the source still returns it. Manual records are not
    // tested against the tombstones.
    if (deleted.contains(key)) continue;
    // stored is not changed during this loop, so the pointer stays valid while the record is
    // adjusted.
    if (const FundedProject* old = stored.find(key)) {
      if (!old->CreatedAt.empty()) record.CreatedAt = old->CreatedAt;
      stabilizeFundedProjectAmounts(record, *old);
      if (old->UserEdited) takeUserEdits(record, *old);
    }
    // Each duplicate has already been aligned with the stored record, so the fold compares values
    // that went through the same steps.
    if (FundedProject* held = result.find(key)) {
      *held = mergeDuplicateFundedProjectRecord(std::move(*held), record);
    } else {
      result.put(key, std::move(record));
    }
  }

  for (std::size_t i = 0; i < stored.size(); ++i) {
    const std::string& key = stored.keyAt(i);
    // The keys are held apart from the records, so they can still be read after a record has been
    // moved out.
    if (deleted.contains(key) || result.find(key)) continue;
    if (fundedProjectHasDurableIdentity(stored.at(i))) result.put(key, std::move(stored.at(i)));
  }

  std::vector<FundedProject> merged = result.take();
  std::move(manual.begin(), manual.end(), std::back_inserter(merged));
  return merged;
}

bool fundedProjectHasDurableIdentity(const FundedProject& project) {
  // The user's own work counts as identity whatever evidence the links carry. Otherwise one link
  // with evidence is enough for the whole record.
  if (project.Manual || project.UserEdited) return true;
  if (project.Source == "QRU / Partner Verified Award Evidence") return true;
  return std::ranges::any_of(project.Faculty, [](const FundedProjectFacultyRole& link) {
    return !blank(link.SourcePersonID) || !blank(link.SourceEmail) ||
           contains(link.MatchBasis, "QRU recipient + exact roster full name") ||
           contains(link.MatchBasis, "QRU SPA workbook corroboration");
  });
}

bool fundedProjectStatusDeniesActive(std::string_view loweredStatus) {
  return contains(loweredStatus, "inactive") || contains(loweredStatus, "not active");
}

bool fundedProjectActive(const FundedProject& project) {
  std::string status = toLowerUnicode(trimSpaceView(project.Status));
  // "Inactive" and "Not active" contain "active" but say the opposite.
  if (fundedProjectStatusDeniesActive(status)) return false;
  if (contains(status, "active") || contains(status, "current")) return true;
  // The end date is read only when the status settles nothing. A date that cannot be parsed makes
  // the award inactive.
  auto end = parseFlexibleProjectDate(project.EndDate);
  // The day of grace keeps an award listed just after its end: one ending 1 May 00:00 counts as
  // active until 2 May 00:00.
  return end && *end >= wholeSeconds(clock::now()) - std::chrono::hours(24);
}

void sortFundedProjectsLedgerOrder(std::vector<FundedProject>& projects) {
  // Activity reads the clock and parses dates: decide it once per record.
  std::vector<std::pair<bool, std::size_t>> order;
  order.reserve(projects.size());
  for (std::size_t i = 0; i < projects.size(); ++i) {
    order.emplace_back(fundedProjectActive(projects[i]), i);
  }
  // Sorts positions instead of records, so the comparison can read every record in place; they are
  // moved only once the order is final. Records equal in all three respects keep their earlier
  // order.
  std::ranges::stable_sort(order, [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first;
    const FundedProject& pa = projects[a.second];
    const FundedProject& pb = projects[b.second];
    if (pa.AwardAmount != pb.AwardAmount) return pa.AwardAmount > pb.AwardAmount;
    return pa.Title < pb.Title;
  });
  std::vector<FundedProject> sorted;
  sorted.reserve(projects.size());
  for (auto [active, i] : order) sorted.push_back(std::move(projects[i]));
  projects = std::move(sorted);
}

}  // namespace orvanta
