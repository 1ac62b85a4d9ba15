/*
 * Reads the alias text file from the source tree into one ListedInstitution per block, where blank
 * lines end a block and a line's prefix picks the field it fills. Lines go to the last block in
 * the list, so the list holds at least one block, perhaps empty, while reading.
 */
#include "funding/listed_institutions.hpp"

#include <filesystem>
#include <fstream>

namespace orvanta::listed_test {
namespace {

// "Chattanooga (medicine)": the town, and the schools given there.
void addCity(ListedInstitution& i, const std::string& line) {
  const std::size_t open = line.find(" (");
  if (open == std::string::npos) {
    i.cities.push_back(line);
    return;
  }
  i.cities.push_back(line.substr(0, open));
  // The 3 stands for the " (" and the closing ")". In "Chattanooga (medicine)" open is 11 and the
  // size 22, so 8 characters from position 13 give "medicine".
  i.schoolsTowns.emplace_back(line.substr(0, open), line.substr(open + 2, line.size() - open - 3));
}

}  // namespace

std::vector<ListedInstitution> readAliasList() {
  std::ifstream in(std::filesystem::path(ORVANTA_SOURCE_DIR) /
                   "src/expertise/institution_aliases.txt");
  std::vector<ListedInstitution> list(1);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with('#')) continue;
    if (line.empty()) {
      if (!list.back().names.empty()) list.emplace_back();
    } else if (line.starts_with("city: ")) {
      addCity(list.back(), line.substr(6));
    } else if (line.starts_with("state: ")) {
      list.back().state = line.substr(7);
    } else if (line.starts_with("campus of: ")) {
      list.back().systems.push_back(line.substr(11));
    } else if (line.starts_with("health schools: ")) {
      list.back().schools = line.substr(16);
    } else if (line.starts_with("college: ")) {
      list.back().colleges.push_back(line.substr(9));
    } else if (line.starts_with("separate: ")) {
      list.back().separates.push_back(line.substr(10));
    } else {
      list.back().names.push_back(line);
    }
  }
  // A blank line at the end, or a file that did not open, leaves a last block without names.
  if (list.back().names.empty()) list.pop_back();
  return list;
}

}  // namespace orvanta::listed_test
