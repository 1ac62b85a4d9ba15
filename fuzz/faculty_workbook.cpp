// The faculty roster workbook a user uploads.

#include "fuzz_support.hpp"
#include "roster/faculty_import.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvanta::parseFacultyImportWorkbook(orvanta::fuzz::inputText(data, size));
  return 0;
}
