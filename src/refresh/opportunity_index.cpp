/*
 * Finds the pool record that a new one duplicates by trying the cleaned number, then the
 * normalized URL, then the title within one sponsor family. Indexing fills the number and URL
 * tables at once but holds back the titles of numbered records until a number-less query activates
 * their family. Families, tokens and signatures become small integer ids, and a family id joined
 * with one of the others keys a posting list. Postings stay when a record changes, so the number
 * and deadline of a title candidate are read from the pool at query time.
 */
#include "refresh/opportunity_index.hpp"

#include <algorithm>
#include <utility>

#include "refresh/opportunity.hpp"

namespace orvanta {
namespace {

// Two records conflict on numbers when both cleaned numbers are present and differ.
bool numbersConflict(const std::string& cleanNum, const Opportunity& other) {
  // A missing number on either side is no conflict, which lets a number-less record join a
  // numbered one by title.
  if (cleanNum.empty()) return false;
  const std::string otherNum = cleanOppNum(other.Number);
  return !otherNum.empty() && otherNum != cleanNum;
}

// Adds x to an ascending vector unless present; true when added.
template <class T>
bool insertSorted(std::vector<T>& v, T x) {
  auto at = std::lower_bound(v.begin(), v.end(), x);
  if (at != v.end() && *at == x) return false;
  v.insert(at, x);
  return true;
}

// Sizes within a tenth of each other: 10|P| >= 9|q| and 10|q| >= 9|P|.
bool comparableSizes(std::size_t a, std::size_t b) { return 10 * a >= 9 * b && 10 * b >= 9 * a; }

DuplicateMatch titleMatch(std::size_t p) {
  return {static_cast<std::ptrdiff_t>(p), kReasonTitleMatch};
}

}  // namespace

OpportunityIndex newOpportunityIndex() { return OpportunityIndex{}; }

void OpportunityIndex::Postings::add(Slot p) {
  // The old count decides: the first position goes inline and later ones to more, so forEach
  // visits them in the order added.
  if (count++ == 0) {
    first = p;
  } else {
    more.push_back(p);
  }
}

OpportunityIndex::Family& OpportunityIndex::family(const std::string& name) {
  auto [it, added] = families_.try_emplace(name);
  // The entry is already in the map here, so the first family gets id 0 and the next 1.
  if (added) it->second.id = static_cast<std::uint32_t>(families_.size() - 1);
  return it->second;
}

OpportunityIndex::Position& OpportunityIndex::position(std::size_t p) {
  // Growing may move the vector, so a Position reference must not be kept across a call with a
  // larger p.
  if (p >= positions_.size()) positions_.resize(p + 1);
  return positions_[p];
}

OpportunityIndex::TokenID OpportunityIndex::internToken(const std::string& token) {
  // The size is read before the insertion, so a new token takes the next free id and a known one
  // keeps its own.
  return tokenIDs_.try_emplace(token, static_cast<TokenID>(tokenIDs_.size())).first->second;
}

OpportunityIndex::SignatureID OpportunityIndex::internSignature(const std::string& signature) {
  return signatureIDs_.try_emplace(signature, static_cast<SignatureID>(signatureIDs_.size()))
      .first->second;
}

void OpportunityIndex::index(std::size_t p, const Opportunity& o) {
  const std::string num = cleanOppNum(o.Number);
  // The record indexed last under a number or URL holds the key. Empty texts are not stored, so
  // two records lacking a number do not match on it.
  if (!num.empty()) byNum_[num] = p;
  if (std::string url = normURL(o.URL); !url.empty()) byURL_[std::move(url)] = p;
  const std::string fam = sponsorFamily(o);
  if (fam.empty()) return;
  Family& f = family(fam);
  if (f.allSeen.insert(static_cast<Slot>(p)).second) f.all.push_back(static_cast<Slot>(p));
  const bool noNum = num.empty();
  countNoNum(f, position(p), noNum);
  // In a family not yet active a numbered record's title waits; activateFamilyTitles reaches it
  // later through f.all.
  if (noNum || f.fuzzyActive) indexTitle(p, fam, o);
}

void OpportunityIndex::countNoNum(Family& f, Position& at, bool noNum) {
  if (at.indexed) {
    // A position indexed before changes the count by the difference: gaining a number gives 0 - 1
    // = -1, no change gives 0.
    f.noNumCount += (noNum ? 1 : 0) - (at.noNum ? 1 : 0);
  } else if (noNum) {
    ++f.noNumCount;
  }
  at.indexed = true;
  at.noNum = noNum;
}

void OpportunityIndex::indexTitle(std::size_t p, const std::string& fam, const Opportunity& o) {
  const TitleTokenSet set = titleTokenSet(o.Title);
  const Family& f = family(fam);
  Position& at = position(p);
  at.titleSet.clear();
  for (const std::string& token : set) {
    const TokenID id = internToken(token);
    at.titleSet.push_back(id);
    // titleSet is rebuilt for the latest title, but tokensPosted keeps growing, so indexing a
    // position again does not post it twice under one token.
    if (insertSorted(at.tokensPosted, id)) {
      byFamilyToken_[postingKey(f, id)].add(static_cast<Slot>(p));
    }
  }
  // Tokens arrive in text order while ids follow first sight, so the ids need a sort of their own.
  std::sort(at.titleSet.begin(), at.titleSet.end());
  if (set.empty()) return;
  const SignatureID sig = internSignature(titleSetSignature(set));
  if (insertSorted(at.signaturesPosted, sig)) {
    byFamilySignature_[postingKey(f, sig)].add(static_cast<Slot>(p));
  }
}

void OpportunityIndex::activateFamilyTitles(const std::string& fam,
                                            std::span<const Opportunity> pool) {
  Family& f = family(fam);
  if (f.fuzzyActive) return;
  // From here on index posts numbered titles of this family too; the loop catches up on those
  // indexed earlier.
  f.fuzzyActive = true;
  for (const Slot p : f.all) {
    if (p < pool.size()) indexTitle(p, fam, pool[p]);
  }
}

DuplicateMatch OpportunityIndex::find(const Opportunity& o, std::span<const Opportunity> pool) {
  const std::string num = cleanOppNum(o.Number);
  if (auto it = byNum_.find(num); !num.empty() && it != byNum_.end()) {
    return {static_cast<std::ptrdiff_t>(it->second), kReasonSameNumber};
  }
  const std::string url = normURL(o.URL);
  // A shared URL decides even when both numbers are present and differ; numbersConflict guards the
  // title matches alone.
  if (auto it = byURL_.find(url); !url.empty() && it != byURL_.end()) {
    return {static_cast<std::ptrdiff_t>(it->second), kReasonSameURL};
  }
  const std::string fam = sponsorFamily(o);
  if (fam.empty()) return {};
  // A numbered record is compared by title only inside a family that holds a
  // number-less record.
  auto known = families_.find(fam);
  if (!num.empty() && (known == families_.end() || known->second.noNumCount <= 0)) return {};
  // A number-less query may match a numbered record by title, so the titles held back must be
  // posted before the search.
  if (num.empty()) activateFamilyTitles(fam, pool);
  const Family& f = family(fam);
  const TitleTokenSet q = titleTokenSet(o.Title);
  if (q.empty()) return {};
  if (DuplicateMatch m = findBySignature(o, num, f, q, pool); m.found()) return m;
  return findByRareTokens(o, num, f, q, pool);
}

DuplicateMatch OpportunityIndex::findBySignature(const Opportunity& o, const std::string& num,
                                                 const Family& f, const TitleTokenSet& q,
                                                 std::span<const Opportunity> pool) const {
  const auto sig = signatureIDs_.find(titleSetSignature(q));
  if (sig == signatureIDs_.end()) return {};
  const auto list = byFamilySignature_.find(postingKey(f, sig->second));
  if (list == byFamilySignature_.end()) return {};
  DuplicateMatch match;
  list->second.forEach([&](Slot p) {
    // forEach cannot stop early, so positions after a match are passed over and the first fitting
    // one in posting order wins.
    if (match.found() || p >= pool.size() || numbersConflict(num, pool[p])) return;
    if (deadlineCompatible(o, pool[p])) match = titleMatch(p);
  });
  return match;
}

DuplicateMatch OpportunityIndex::findByRareTokens(const Opportunity& o, const std::string& num,
                                                  const Family& f, const TitleTokenSet& q,
                                                  std::span<const Opportunity> pool) const {
  static const std::vector<TokenID> kNoTitle;
  // Query tokens without an id occur in no indexed title. They drop out here but still count in
  // q.size() below.
  const std::vector<TokenID> known = knownTokens(q);
  for (const Slot p : rareTokenCandidates(f, q)) {
    if (p >= pool.size() || numbersConflict(num, pool[p])) continue;
    const std::vector<TokenID>& titleSet =
        p < positions_.size() ? positions_[p].titleSet : kNoTitle;
    // With 10 query tokens a title of 9 passes (90 >= 90) and one of 8 fails (80 < 90); an empty
    // title set fails as well.
    if (!comparableSizes(titleSet.size(), q.size())) continue;
    if (!deadlineCompatible(o, pool[p])) continue;
    if (nearEqualTitleSets(sharedCount(known, titleSet), q.size(), titleSet.size())) {
      return titleMatch(p);
    }
  }
  return {};
}

const OpportunityIndex::Postings* OpportunityIndex::tokenPostings(const Family& f,
                                                                  const std::string& token) const {
  const auto id = tokenIDs_.find(token);
  if (id == tokenIDs_.end()) return nullptr;
  const auto it = byFamilyToken_.find(postingKey(f, id->second));
  return it == byFamilyToken_.end() ? nullptr : &it->second;
}

// A title set at Jaccard 0.9 or more with q holds all but at most |q|/10 of
// q's tokens, so it is posted under at least one of q's |q|/10 + 1 rarest.
// Candidates come back in ascending position so that results repeat.
std::vector<OpportunityIndex::Slot> OpportunityIndex::rareTokenCandidates(
    const Family& f, const TitleTokenSet& q) const {
  std::vector<std::pair<std::uint32_t, const Postings*>> byRarity;
  byRarity.reserve(q.size());
  for (const std::string& token : q) {
    const Postings* postings = tokenPostings(f, token);
    // A token not posted in the family counts 0 and sorts first. It still uses up one of the k
    // places, being a token that the candidates lack.
    byRarity.emplace_back(postings ? postings->count : 0, postings);
  }
  // q is in byte order, so a stable sort by count breaks ties by token text.
  std::stable_sort(byRarity.begin(), byRarity.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Nine query tokens give k = 1, ten give 2 and twenty give 3. The min matters for an empty q,
  // where k = 1 would read past the end.
  const std::size_t k = std::min(q.size(), q.size() / 10 + 1);
  std::vector<Slot> candidates;
  for (std::size_t i = 0; i < k; ++i) {
    if (byRarity[i].second) byRarity[i].second->forEach([&](Slot p) { candidates.push_back(p); });
  }
  std::sort(candidates.begin(), candidates.end());
  // unique drops neighbouring repeats, so the sort must come first; a record posted under two of
  // the k tokens is then compared once.
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

std::vector<OpportunityIndex::TokenID> OpportunityIndex::knownTokens(const TitleTokenSet& q) const {
  std::vector<TokenID> ids;
  ids.reserve(q.size());
  for (const std::string& token : q) {
    if (auto it = tokenIDs_.find(token); it != tokenIDs_.end()) ids.push_back(it->second);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace orvanta
