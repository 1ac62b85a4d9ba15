#include "refresh/opportunity_index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refresh/opportunity.hpp"

namespace orvanta {
namespace {

Opportunity rec(std::string sponsor, std::string title, std::string number = "",
                std::string url = "", std::string deadline = "") {
  Opportunity o;
  o.Sponsor = std::move(sponsor);
  o.Title = std::move(title);
  o.Number = std::move(number);
  o.URL = std::move(url);
  o.FullDeadline = std::move(deadline);
  return o;
}

// A pool indexed position by position, as fusion builds it.
struct Pool {
  std::vector<Opportunity> records;
  OpportunityIndex index = newOpportunityIndex();

  explicit Pool(std::vector<Opportunity> rs) {
    for (auto& r : rs) add(std::move(r));
  }
  void add(Opportunity o) {
    records.push_back(std::move(o));
    index.index(records.size() - 1, records.back());
  }
  DuplicateMatch find(const Opportunity& o) { return index.find(o, records); }
};

// Ten distinct words with w01 once more before w10: 10 unigrams and 10
// bigrams (w01_w02 ... w08_w09, w09_w01, w01_w10), 20 tokens.
const char* kTitle20 = "w01 w02 w03 w04 w05 w06 w07 w08 w09 w01 w10";

TEST(OpportunityIndexFind, KeysAndReasons) {
  struct Case {
    const char* name;
    Opportunity query;
    std::ptrdiff_t want;
    std::string_view reason;
  };
  const Case cases[] = {
      {"number_with_nsf_prefix", rec("Other", "Zzz", "NSF 24-570"), 0, kReasonSameNumber},
      {"glued_prefix_is_other_number", rec("Other", "Zzz", "NSF24-570"), -1, {}},
      {"url_case_blanks_slash", rec("Other", "Zzz", "X-9", " HTTPS://nsf.gov/a/ "), 0,
       kReasonSameURL},
      {"url_query_differs", rec("Other", "Zzz", "", "https://nsf.gov/a?from=feed"), 0,
       kReasonSameURL},
      {"numbered_in_family_without_numberless", rec("NSF", "Quantum Networks", "24-999"), -1, {}},
      {"numberless_same_token_set", rec("U.S. National Science Foundation", "quantum NETWORKS"), 0,
       kReasonTitleMatch},
      {"numberless_other_deadline", rec("NSF", "Quantum Networks", "", "", "2026-06-02"), -1, {}},
      {"numberless_other_family", rec("Sloan", "Quantum Networks"), -1, {}},
      {"no_sponsor_no_title_matching", rec("", "Quantum Networks"), -1, {}},
  };
  for (const auto& c : cases) {
    Pool pool({rec("NSF", "Quantum Networks", "24-570", "https://nsf.gov/a", "2026-06-01")});
    const DuplicateMatch m = pool.find(c.query);
    EXPECT_EQ(m.position, c.want) << c.name;
    EXPECT_EQ(m.reason, c.reason) << c.name;
  }
}

TEST(OpportunityIndexFind, NumberedQueryUsesTitlesOnlyBesideNumberless) {
  Pool pool({rec("Acme", "Coastal Resilience Grants", "A-1"), rec("Acme", "Ocean Sensing Prize")});
  // The family holds a number-less record, so a numbered query is compared
  // by title: with the number-less one, never with a different number.
  EXPECT_EQ(pool.find(rec("Acme", "Ocean sensing prize", "A-2")).position, 1);
  EXPECT_EQ(pool.find(rec("Acme", "Coastal resilience grants", "A-2")).position, -1);
  // A number-less query switches the family to full title matching, and the
  // numbered record's title then counts.
  EXPECT_EQ(pool.find(rec("Acme", "Coastal resilience grants")).position, 0);
}

TEST(OpportunityIndexFind, RareTokenSizeAndJaccardBoundaries) {
  struct Case {
    const char* name;
    const char* poolTitle;
    bool found;
  };
  const Case cases[] = {
      {"subset_18_of_20", "w01 w02 w03 w04 w05 w06 w07 w08 w09 w01", true},
      {"subset_17_of_20", "w01 w02 w03 w04 w05 w06 w07 w08 w09", false},
      {"superset_22", "w01 w02 w03 w04 w05 w06 w07 w08 w09 w01 w10 w11", true},
      {"superset_23", "w01 w02 w03 w04 w05 w06 w07 w08 w09 w01 w10 w11 w10", false},
      {"other_last_word_18_of_22", "w01 w02 w03 w04 w05 w06 w07 w08 w09 w01 w12", false},
  };
  for (const auto& c : cases) {
    Pool pool({rec("Acme", "unrelated words here"), rec("Acme", c.poolTitle)});
    const DuplicateMatch m = pool.find(rec("Acme", kTitle20));
    EXPECT_EQ(m.position, c.found ? 1 : -1) << c.name;
    EXPECT_EQ(m.reason, c.found ? kReasonTitleMatch : std::string_view{}) << c.name;
  }
}

TEST(OpportunityIndexFind, RareTokenStepHonoursNumbersAndDeadlines) {
  const char* near = "w01 w02 w03 w04 w05 w06 w07 w08 w09 w01 w10 w11";
  Pool pool({rec("Acme", near, "A-1"), rec("Acme", near, "", "", "2026-01-01"), rec("Acme", near),
             rec("Acme", near)});
  pool.find(rec("Acme", "activates full title matching"));
  // Position 0 has another number, 1 another deadline; of the passing ones
  // the lowest position is returned.
  EXPECT_EQ(pool.find(rec("Acme", kTitle20, "A-2", "", "2026-02-02")).position, 2);
}

TEST(OpportunityIndexFind, PositionsPastThePoolAreIgnored) {
  Pool pool({rec("Acme", "Ocean Sensing Prize", "A-1", "https://acme.org/p")});
  const std::vector<Opportunity> shorter;
  EXPECT_EQ(pool.index.find(rec("Acme", "Ocean Sensing Prize"), shorter).position, -1);
  // Number and URL look-ups are the index's own and do not read the pool.
  EXPECT_EQ(pool.index.find(rec("Other", "x", "A-1"), shorter).position, 0);
}

TEST(OpportunityIndexFind, ReindexedPositionAddsItsNewTitle) {
  Pool pool({rec("Acme", "Ocean Sensing Prize")});
  pool.records[0].Title = "Coastal Resilience Grants";
  pool.index.index(0, pool.records[0]);
  EXPECT_EQ(pool.find(rec("Acme", "coastal resilience grants")).position, 0);
  // The old title stays posted, so a copy under that title still finds it.
  EXPECT_EQ(pool.find(rec("Acme", "ocean sensing prize")).position, 0);
}

}  // namespace
}  // namespace orvanta
