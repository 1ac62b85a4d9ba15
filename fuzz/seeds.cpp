// Writes the seeds that are built rather than kept as files, from the tests'
// own fixture builders and the program's defaults: the default state, a faculty import workbook, a
// sponsored-projects workbook and the page tests' small discovery index, packed as the
// discovery_index target reads it; and, where the shared table of institution credit rows
// is beside the clone, each of its Crossref rows as the crossref_affiliations target reads
// it (read where it lies, never kept in the project).
// Usage: fuzz_seeds DISCOVERY_INDEX_FOLDER OUTPUT_FOLDER [CREDIT_ROWS_TSV]
// (one sub-folder per target)

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/defaults.hpp"
#include "core/state_json.hpp"
#include "discovery_index.hpp"
#include "funding/spa_fixture.hpp"
#include "fuzz_support.hpp"
#include "support/faculty_workbook.hpp"

namespace {

namespace fs = std::filesystem;

void writeSeed(const fs::path& output, std::string_view target, std::string_view name,
               std::string_view bytes) {
  fs::create_directories(output / target);
  std::ofstream(output / target / name, std::ios::binary) << bytes;
}

std::string facultyWorkbook() {
  using orvanta::test_support::WorkbookPerson;
  WorkbookPerson dana;
  dana.name = "Dana Whitfield";
  dana.email = "dana@qru.edu";
  WorkbookPerson lee;
  lee.name = "Lee Ortega";
  lee.enabled = "no";
  return orvanta::test_support::facultyImportWorkbook({dana, lee});
}

std::string spaWorkbook() {
  using namespace orvanta::spa_test;
  Tab year{"2026", {standardHeader(), dataRow({}), dataRow({{"awardid", "B"}})}};
  return buildWorkbook({year});
}

std::string packedDiscoveryIndex(const fs::path& folder) {
  std::vector<std::string> files;
  for (std::string_view name : orvanta::fuzz::discoveryIndexFiles) {
    std::ifstream in(folder / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files.push_back(bytes.str());
  }
  return orvanta::fuzz::packParts(files);
}

// The Crossref rows of the credit table (side C): the roster institution and
// the affiliation, as the target's parts. Nothing when the table is absent.
void writeAffiliationSeeds(const fs::path& creditRows, const fs::path& output) {
  std::ifstream in(creditRows);
  std::string line;
  std::getline(in, line);  // the header
  for (int row = 2; std::getline(in, line); ++row) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() < 3 || fields[0] != "C") continue;
    writeSeed(output, "crossref_affiliations", "credit_row_" + std::to_string(row),
              fields[1] + "\n--\n\n--\n" + fields[2] + "\n--\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: fuzz_seeds DISCOVERY_INDEX_FOLDER OUTPUT_FOLDER [CREDIT_ROWS_TSV]\n",
               stderr);
    return 2;
  }
  const fs::path output = argv[2];
  std::string state;
  orvanta::encodeState(orvanta::defaultState(), state);
  writeSeed(output, "state", "default_state.json", state);
  writeSeed(output, "faculty_workbook", "two_people.xlsx", facultyWorkbook());
  writeSeed(output, "spa_workbook", "year_2026.xlsx", spaWorkbook());
  writeSeed(output, "discovery_index", "page_tests_index", packedDiscoveryIndex(argv[1]));
  if (argc == 4) writeAffiliationSeeds(argv[3], output);
  return 0;
}
