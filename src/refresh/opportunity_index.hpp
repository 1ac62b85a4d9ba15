#pragma once

// The duplicate index over one list of opportunity records (the pool),
// addressed by position: which pool record a new record duplicates, and why,
// without comparing every pair. Numbers and URLs are exact look-ups; titles
// are compared only inside one sponsor family, first by their exact token set
// and then only against records posted under the query's rarest tokens.
//
// An index serves one task for one pass: built empty, fed position by position
// as the pool grows, and fed a position again after its record changed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "refresh/fusion_keys.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

// The pool position a record duplicates with the reason, or -1 and no reason.
struct DuplicateMatch {
  std::ptrdiff_t position = -1;
  std::string_view reason{};
  bool found() const { return position >= 0; }
};

class OpportunityIndex {
 public:
  // Records the record at position p; again after the record at p changed.
  void index(std::size_t p, const Opportunity& o);
  // Posts the title of the record at p under its family.
  void indexTitle(std::size_t p, const std::string& family, const Opportunity& o);
  // Makes every record of the family take part in title matching, once.
  void activateFamilyTitles(const std::string& family, std::span<const Opportunity> pool);
  // The pool record that o duplicates. The pool is the list the index was
  // built over; positions past its end are ignored. A number-less query
  // switches its family to full title matching, which indexes more titles.
  DuplicateMatch find(const Opportunity& o, std::span<const Opportunity> pool);

 private:
  using TokenID = std::uint32_t;
  using SignatureID = std::uint32_t;
  using Slot = std::uint32_t;  // a position as the tables hold it

  // Positions in the order posted. Most title tokens of a family belong to
  // one record, so the first position is kept inline and costs no allocation.
  struct Postings {
    Slot first = 0;
    std::uint32_t count = 0;
    std::vector<Slot> more;

    void add(Slot p);
    template <class F>
    void forEach(F&& f) const {
      if (count == 0) return;
      f(first);
      for (const Slot p : more) f(p);
    }
  };

  struct Family {
    std::uint32_t id = 0;
    std::vector<Slot> all;             // every indexed position, first-indexed order
    std::unordered_set<Slot> allSeen;  // guards `all`
    bool fuzzyActive = false;
    std::int64_t noNumCount = 0;
  };

  struct Position {
    bool indexed = false;  // with a family, so noNum is known
    bool noNum = false;
    std::vector<TokenID> titleSet;      // latest indexed title, ascending ids
    std::vector<TokenID> tokensPosted;  // every token ever posted, ascending
    std::vector<SignatureID> signaturesPosted;
  };

  // Postings are keyed by family and token (or signature) in one table.
  static std::uint64_t postingKey(const Family& family, std::uint32_t id) {
    return (std::uint64_t{family.id} << 32) | id;
  }

  Family& family(const std::string& name);
  Position& position(std::size_t p);
  TokenID internToken(const std::string& token);
  SignatureID internSignature(const std::string& signature);
  void countNoNum(Family& family, Position& at, bool noNum);
  const Postings* tokenPostings(const Family& family, const std::string& token) const;
  std::vector<TokenID> knownTokens(const TitleTokenSet& q) const;
  DuplicateMatch findBySignature(const Opportunity& o, const std::string& cleanNum,
                                 const Family& family, const TitleTokenSet& q,
                                 std::span<const Opportunity> pool) const;
  DuplicateMatch findByRareTokens(const Opportunity& o, const std::string& cleanNum,
                                  const Family& family, const TitleTokenSet& q,
                                  std::span<const Opportunity> pool) const;
  std::vector<Slot> rareTokenCandidates(const Family& family, const TitleTokenSet& q) const;

  std::unordered_map<std::string, std::size_t> byNum_;
  std::unordered_map<std::string, std::size_t> byURL_;
  std::unordered_map<std::string, Family> families_;
  std::unordered_map<std::string, TokenID> tokenIDs_;
  std::unordered_map<std::string, SignatureID> signatureIDs_;
  std::unordered_map<std::uint64_t, Postings> byFamilyToken_;
  std::unordered_map<std::uint64_t, Postings> byFamilySignature_;
  std::vector<Position> positions_;
};

// An empty index.
OpportunityIndex newOpportunityIndex();

}  // namespace orvanta
