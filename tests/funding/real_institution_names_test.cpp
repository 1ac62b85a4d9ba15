// Held-out tables of real institution names: NSF awardees with their cities
// and states, and Crossref affiliations as publishers write them, each with a
// roster institution and whether it must be credited. Each table was written
// apart from the rules, so each checks them on cases they were not tuned to:
// the project's own tables, and the shared regression table of real rows
// beside the clone (skipped when absent). The rows reported lost or wrongly
// credited stay right too.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <span>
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
  // The roster's other institutions, where the table gives them.
  std::vector<std::string> others{};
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

// "A; B" as its names; none for an empty field.
std::vector<std::string> splitNames(const std::string& field) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t end; start < field.size(); start = end + 2) {
    end = std::min(field.find("; ", start), field.size());
    names.push_back(field.substr(start, end - start));
  }
  return names;
}

// Six columns, or seven where the last names the roster's other
// institutions.
std::vector<RealRow> readRealRows(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<RealRow> rows;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line.starts_with('#')) continue;
    const std::vector<std::string> f = splitTabs(line);
    EXPECT_TRUE(f.size() == 6 || f.size() == 7) << "line " << number;
    if (f.size() != 6 && f.size() != 7) continue;
    EXPECT_TRUE(f[5] == "credit" || f[5] == "refuse") << "line " << number;
    rows.push_back({f[0], f[1], f[2], f[3], f[4], f[5] == "credit", number,
                    f.size() == 7 ? splitNames(f[6]) : std::vector<std::string>{}});
  }
  return rows;
}

// Credited to the row's institution, the roster's others beside it: an
// award goes to the one institution that accepts it best, an affiliation is
// read for the person's institution knowing the others.
bool credited(const RealRow& row) {
  if (row.source == "nsf") {
    std::vector<Institution> roster{{.ID = "x", .Name = row.institution, .Manual = true}};
    for (const std::string& other : row.others) {
      roster.push_back({.ID = "o" + std::to_string(roster.size()), .Name = other, .Manual = true});
    }
    const Institution* got = institutionForAwardee(roster, row.name, {row.city, row.state});
    return got && got->ID == "x";
  }
  const scholarlyInstitutionContext context{.Name = row.institution,
                                            .OtherInstitutionNames = row.others};
  return crossrefAffiliationMatchesContext(crAffiliation{.Name = row.name}, context);
}

// The shared table's columns: side (N for an NSF awardee, C for a Crossref
// affiliation), roster, text, city, state, expected (Y or N).
std::vector<RealRow> readCreditRows(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<RealRow> rows;
  std::string line;
  std::getline(in, line);  // the header
  for (int number = 2; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    const std::vector<std::string> f = splitTabs(line);
    EXPECT_EQ(f.size(), 6u) << "line " << number;
    if (f.size() != 6) continue;
    EXPECT_TRUE(f[5] == "Y" || f[5] == "N") << "line " << number;
    rows.push_back({f[0] == "N" ? "nsf" : "cr", f[2], f[3], f[4], f[1], f[5] == "Y", number});
  }
  return rows;
}

// knownLosses: lines of rows the rules still lose, each of which must stay
// the only ones wrong (a mended one fails too, so that it leaves the list).
void expectEveryRowRight(const std::string& table, const std::vector<RealRow>& rows,
                         std::span<const int> knownLosses = {}) {
  std::map<std::string, std::array<int, 3>> counts;  // right, lost, wrongly credited
  for (const RealRow& row : rows) {
    const bool got = credited(row);
    std::array<int, 3>& count = counts[row.source];
    const bool known = std::ranges::find(knownLosses, row.line) != knownLosses.end();
    if (known) {
      EXPECT_TRUE(row.credit && !got)
          << "line " << row.line << " is right now: " << row.name << " / " << row.institution;
    }
    if (got == row.credit || known) {
      ++count[got == row.credit ? 0 : 1];
      continue;
    }
    ++count[row.credit ? 1 : 2];
    ADD_FAILURE() << (row.credit ? "lost" : "wrongly credited") << " (line " << row.line
                  << "): " << row.name << " [" << row.city << " " << row.state << "] / "
                  << row.institution;
  }
  for (const auto& [source, count] : counts) {
    std::cout << table << " " << source << ": " << count[0] << " right, " << count[1] << " lost, "
              << count[2] << " wrongly credited\n";
  }
}

// A held-out table and the lines of the rows it knows lost.
struct HeldOutTable {
  std::string file;
  std::vector<int> knownLosses{};
};

void PrintTo(const HeldOutTable& table, std::ostream* out) { *out << table.file; }

class RealInstitutionNames : public testing::TestWithParam<HeldOutTable> {};

TEST_P(RealInstitutionNames, HeldOutTableCreditsEveryRowAsItSays) {
  const std::vector<RealRow> rows =
      readRealRows(std::filesystem::path(ORVANTA_SOURCE_DIR) / "tests/funding" / GetParam().file);
  ASSERT_GE(rows.size(), 50u);
  expectEveryRowRight(GetParam().file, rows, GetParam().knownLosses);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RealInstitutionNames,
    testing::Values(HeldOutTable{"real_institution_names.tsv"},
                    HeldOutTable{"real_institution_names_fresh.tsv"},
                    HeldOutTable{"real_institution_names_beside.tsv"},
                    HeldOutTable{"real_institution_names_reported.tsv"},
                    HeldOutTable{"real_institution_names_sister_units.tsv"},
                    HeldOutTable{"real_institution_names_own_institutions.tsv"},
                    // Its header says why this one stays lost.
                    HeldOutTable{"real_institution_names_own_institutions_beside.tsv", {87}},
                    // Its header says why these four stay lost.
                    HeldOutTable{"real_institution_names_after.tsv", {18, 42, 70, 71}}));

TEST(RealInstitutionNames, SharedRegressionTableCreditsEveryRowAsItSays) {
  const std::filesystem::path file =
      std::filesystem::path(ORVANTA_SOURCE_DIR) / "../shared/fixtures/institutions/credit_rows.tsv";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no " << file.parent_path();
  const std::vector<RealRow> rows = readCreditRows(file);
  ASSERT_GE(rows.size(), 300u);
  // A roster name typed without OpenAlex's record is read as in the United
  // States, so its affiliations abroad ("Queen's University, Kingston,
  // Ontario, Canada") are refused, as a namesake's abroad must be.
  constexpr int kKnownLosses[] = {55};
  expectEveryRowRight("credit_rows.tsv", rows, kKnownLosses);
}

}  // namespace
}  // namespace orvanta
