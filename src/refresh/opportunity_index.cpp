#include "refresh/opportunity_index.hpp"

#include <algorithm>
#include <utility>

#include "refresh/opportunity.hpp"

namespace orvanta {
namespace {

// Two records conflict on numbers when both cleaned numbers are present and differ.
bool numbersConflict(const std::string& cleanNum, const Opportunity& other) {
  if (cleanNum.empty()) return false;
  const std::string otherNum = cleanOppNum(other.Number);
  return !otherNum.empty() && otherNum != cleanNum;
}

// Adds v to a sorted vector unless present; true when added.
template <class T>
bool insertSorted(std::vector<T>& v, T x) {
  auto at = std::lower_bound(v.begin(), v.end(), x);
  if (at != v.end() && *at == x) return false;
  v.insert(at, x);
  return true;
}

// Sizes within a tenth of each other: 10|P| >= 9|q| and 10|q| >= 9|P|.
bool comparableSizes(std::size_t a, std::size_t b) { return 10 * a >= 9 * b && 10 * b >= 9 * a; }

}  // namespace

OpportunityIndex newOpportunityIndex() { return OpportunityIndex{}; }

OpportunityIndex::Position& OpportunityIndex::position(std::size_t p) {
  if (p >= positions_.size()) positions_.resize(p + 1);
  return positions_[p];
}

OpportunityIndex::TokenID OpportunityIndex::internToken(const std::string& token) {
  return tokenIDs_.try_emplace(token, static_cast<TokenID>(tokenIDs_.size())).first->second;
}

OpportunityIndex::SignatureID OpportunityIndex::internSignature(const std::string& signature) {
  return signatureIDs_.try_emplace(signature, static_cast<SignatureID>(signatureIDs_.size()))
      .first->second;
}

void OpportunityIndex::index(std::size_t p, const Opportunity& o) {
  const std::string num = cleanOppNum(o.Number);
  if (!num.empty()) byNum_[num] = p;
  if (std::string url = normURL(o.URL); !url.empty()) byURL_[std::move(url)] = p;
  const std::string fam = sponsorFamily(o);
  if (fam.empty()) return;
  Family& family = families_[fam];
  if (family.allSeen.insert(p).second) family.all.push_back(p);
  const bool noNum = num.empty();
  countNoNum(family, position(p), noNum);
  if (noNum || family.fuzzyActive) indexTitle(p, fam, o);
}

void OpportunityIndex::countNoNum(Family& family, Position& at, bool noNum) {
  if (at.indexed) {
    family.noNumCount += (noNum ? 1 : 0) - (at.noNum ? 1 : 0);
  } else if (noNum) {
    ++family.noNumCount;
  }
  at.indexed = true;
  at.noNum = noNum;
}

void OpportunityIndex::indexTitle(std::size_t p, const std::string& fam, const Opportunity& o) {
  const TitleTokenSet set = titleTokenSet(o.Title);
  Family& family = families_[fam];
  Position& at = position(p);
  at.titleSet.clear();
  for (const std::string& token : set) {
    const TokenID id = internToken(token);
    at.titleSet.push_back(id);
    if (insertSorted(at.tokensPosted, id)) family.byToken[id].push_back(p);
  }
  std::sort(at.titleSet.begin(), at.titleSet.end());
  if (set.empty()) return;
  const SignatureID sig = internSignature(titleSetSignature(set));
  if (insertSorted(at.signaturesPosted, sig)) family.bySignature[sig].push_back(p);
}

void OpportunityIndex::activateFamilyTitles(const std::string& fam,
                                            std::span<const Opportunity> pool) {
  Family& family = families_[fam];
  if (family.fuzzyActive) return;
  family.fuzzyActive = true;
  for (const std::size_t p : family.all) {
    if (p < pool.size()) indexTitle(p, fam, pool[p]);
  }
}

DuplicateMatch OpportunityIndex::find(const Opportunity& o, std::span<const Opportunity> pool) {
  const std::string num = cleanOppNum(o.Number);
  if (auto it = byNum_.find(num); !num.empty() && it != byNum_.end()) {
    return {static_cast<std::ptrdiff_t>(it->second), kReasonSameNumber};
  }
  const std::string url = normURL(o.URL);
  if (auto it = byURL_.find(url); !url.empty() && it != byURL_.end()) {
    return {static_cast<std::ptrdiff_t>(it->second), kReasonSameURL};
  }
  const std::string fam = sponsorFamily(o);
  if (fam.empty()) return {};
  auto famIt = families_.find(fam);
  // A numbered record is compared by title only inside a family that holds a
  // number-less record.
  if (!num.empty() && (famIt == families_.end() || famIt->second.noNumCount <= 0)) return {};
  if (num.empty()) {
    activateFamilyTitles(fam, pool);
    famIt = families_.find(fam);
  }
  const TitleTokenSet q = titleTokenSet(o.Title);
  if (q.empty()) return {};
  if (DuplicateMatch m = findBySignature(o, num, famIt->second, q, pool); m.found()) return m;
  return findByRareTokens(o, num, famIt->second, q, pool);
}

DuplicateMatch OpportunityIndex::findBySignature(const Opportunity& o, const std::string& num,
                                                 const Family& family, const TitleTokenSet& q,
                                                 std::span<const Opportunity> pool) const {
  const auto sig = signatureIDs_.find(titleSetSignature(q));
  if (sig == signatureIDs_.end()) return {};
  const auto list = family.bySignature.find(sig->second);
  if (list == family.bySignature.end()) return {};
  for (const std::size_t p : list->second) {
    if (p >= pool.size() || numbersConflict(num, pool[p])) continue;
    if (deadlineCompatible(o, pool[p])) {
      return {static_cast<std::ptrdiff_t>(p), kReasonTitleMatch};
    }
  }
  return {};
}

DuplicateMatch OpportunityIndex::findByRareTokens(const Opportunity& o, const std::string& num,
                                                  const Family& family, const TitleTokenSet& q,
                                                  std::span<const Opportunity> pool) const {
  const std::vector<TokenID> known = knownTokens(q);
  for (const std::size_t p : rareTokenCandidates(family, q)) {
    if (p >= pool.size() || numbersConflict(num, pool[p])) continue;
    static const std::vector<TokenID> kNoTitle;
    const std::vector<TokenID>& titleSet =
        p < positions_.size() ? positions_[p].titleSet : kNoTitle;
    if (!comparableSizes(titleSet.size(), q.size())) continue;
    if (!deadlineCompatible(o, pool[p])) continue;
    if (nearEqualTitleSets(sharedCount(known, titleSet), q.size(), titleSet.size())) {
      return {static_cast<std::ptrdiff_t>(p), kReasonTitleMatch};
    }
  }
  return {};
}

// A title set at Jaccard 0.9 or more with q holds all but at most |q|/10 of
// q's tokens, so it is posted under at least one of q's |q|/10 + 1 rarest.
// Candidates come back in ascending position so that results repeat.
std::vector<std::size_t> OpportunityIndex::rareTokenCandidates(const Family& family,
                                                               const TitleTokenSet& q) const {
  std::vector<std::pair<std::size_t, const Postings*>> byRarity;
  for (const std::string& token : q) {
    const Postings* postings = nullptr;
    if (auto id = tokenIDs_.find(token); id != tokenIDs_.end()) {
      if (auto it = family.byToken.find(id->second); it != family.byToken.end()) {
        postings = &it->second;
      }
    }
    byRarity.emplace_back(postings ? postings->size() : 0, postings);
  }
  // q is in byte order, so a stable sort by count breaks ties by token text.
  std::stable_sort(byRarity.begin(), byRarity.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::size_t k = std::min(q.size(), q.size() / 10 + 1);
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < k; ++i) {
    if (byRarity[i].second) {
      candidates.insert(candidates.end(), byRarity[i].second->begin(), byRarity[i].second->end());
    }
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

std::vector<OpportunityIndex::TokenID> OpportunityIndex::knownTokens(const TitleTokenSet& q) const {
  std::vector<TokenID> ids;
  for (const std::string& token : q) {
    if (auto it = tokenIDs_.find(token); it != tokenIDs_.end()) ids.push_back(it->second);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace orvanta
