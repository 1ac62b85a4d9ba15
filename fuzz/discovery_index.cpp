// The funded-project discovery index: the six files come from the input
// (see discovery_index.hpp), then the index is opened, searched and read.

#include "discovery_index.hpp"

#include <fstream>

#include "fuzz_support.hpp"
#include "ideamatch/discovery_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  const std::filesystem::path folder = fuzz::freshScratchFolder();
  const std::vector<std::string_view> parts =
      fuzz::lengthPrefixedParts(fuzz::inputText(data, size), fuzz::discoveryIndexFiles.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::ofstream(folder / fuzz::discoveryIndexFiles[i], std::ios::binary) << parts[i];
  }
  Result<std::unique_ptr<discoveryReader>> reader = openDiscoveryReader(folder);
  if (!reader) return 0;
  (*reader)->Search("quantum sensor networks", 10);
  (*reader)->project(0);
  (*reader)->Close();
  return 0;
}
