// Held-out tables of real institution names: NSF awardees with their cities
// and states, and Crossref affiliations as publishers write them, each with a
// roster institution and whether it must be credited. Each table was written
// apart from the rules, so each checks them on cases they were not tuned to.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "expertise/crossref_affiliation.hpp"
#include "funding/awardee_institution.hpp"

namespace orvanta {
namespace {

struct RealRow {
  std::string source, name, city, state, institution;
  bool credit = false;
  int line = 0;
};

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::vector<RealRow> readRealRows(const std::string& file) {
  std::ifstream in(std::filesystem::path(ORVANTA_SOURCE_DIR) / "tests/funding" / file);
  std::vector<RealRow> rows;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line.starts_with('#')) continue;
    const std::vector<std::string> f = splitTabs(line);
    EXPECT_EQ(f.size(), 6u) << "line " << number;
    if (f.size() != 6) continue;
    EXPECT_TRUE(f[5] == "credit" || f[5] == "refuse") << "line " << number;
    rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5] == "credit", number});
  }
  return rows;
}

bool credited(const RealRow& row) {
  if (row.source == "nsf") {
    const Institution institution{.ID = "x", .Name = row.institution, .Manual = true};
    return nsfAwardeeMatchesInstitution(row.name, institution, {row.city, row.state});
  }
  const scholarlyInstitutionContext context{.Name = row.institution};
  return crossrefAffiliationMatchesContext(crAffiliation{.Name = row.name}, context);
}

class RealInstitutionNames : public testing::TestWithParam<std::string> {};

TEST_P(RealInstitutionNames, HeldOutTableCreditsEveryRowAsItSays) {
  const std::vector<RealRow> rows = readRealRows(GetParam());
  ASSERT_GE(rows.size(), 300u);
  std::map<std::string, std::array<int, 3>> counts;  // right, lost, wrongly credited
  for (const RealRow& row : rows) {
    const bool got = credited(row);
    std::array<int, 3>& count = counts[row.source];
    if (got == row.credit) {
      ++count[0];
      continue;
    }
    ++count[row.credit ? 1 : 2];
    ADD_FAILURE() << (row.credit ? "lost" : "wrongly credited") << " (line " << row.line
                  << "): " << row.name << " [" << row.city << " " << row.state << "] / "
                  << row.institution;
  }
  for (const auto& [source, count] : counts) {
    std::cout << GetParam() << " " << source << ": " << count[0] << " right, " << count[1]
              << " lost, " << count[2] << " wrongly credited\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, RealInstitutionNames,
                         testing::Values("real_institution_names.tsv",
                                         "real_institution_names_fresh.tsv"));

}  // namespace
}  // namespace orvanta
