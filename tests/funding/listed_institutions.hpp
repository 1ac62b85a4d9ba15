#pragma once

// The alias list's blocks as the file writes them, for tests that build
// tables of names around every listed institution.

#include <string>
#include <utility>
#include <vector>

namespace orvanta::listed_test {

// A block of the alias list as written: its names, cities and state, and
// the colleges and separate institutions it gives.
struct ListedInstitution {
  std::vector<std::string> names, cities, systems, colleges, separates;
  std::string state;    // upper case, as the award service sends it
  std::string schools;  // the schools of the health professions it holds, as listed
  // Its towns where it holds only some of them: the town, and those schools.
  std::vector<std::pair<std::string, std::string>> schoolsTowns;
};

std::vector<ListedInstitution> readAliasList();

}  // namespace orvanta::listed_test
