// The sponsored-projects workbook a user uploads, read against the built-in
// roster.

#include "funding/spa_workbook.hpp"

#include "core/defaults.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  static const std::vector<Faculty> roster = [] {
    State state = defaultState();
    return std::vector<Faculty>(state.Faculty.begin(), state.Faculty.end());
  }();
  parseQRUSPAWorkbook(fuzz::inputText(data, size), "SPA.xlsx", roster);
  return 0;
}
