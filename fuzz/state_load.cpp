// The start-up load of a data folder whose state file holds the input: the
// repairs, merges and fallbacks every load runs.

#include <fstream>

#include "app/load_app.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvanta::fuzz::settleTime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  const std::filesystem::path folder = fuzz::freshScratchFolder();
  std::ofstream(folder / "state.json", std::ios::binary) << fuzz::inputText(data, size);
  loadAppFrom({folder.string(), "", ""});
  return 0;
}
