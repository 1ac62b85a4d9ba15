// The Grants.gov XML extract: the zip archive as downloaded, or its XML read
// as a stream in small pieces.

#include <cstring>

#include "fuzz_support.hpp"
#include "sources/grants_xml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  const auto [branch, rest] = fuzz::choose(fuzz::inputText(data, size), 2);
  const XMLAccept acceptAll = [](const GgXMLRecord&) { return true; };
  if (branch == 0) {
    readExtractArchive(rest, {}, acceptAll);
    return 0;
  }
  std::string_view left = rest;
  const ByteStream stream = [&left](char* buf, std::size_t len) -> Result<std::size_t> {
    const std::size_t n = std::min({len, left.size(), std::size_t{97}});
    std::memcpy(buf, left.data(), n);
    left.remove_prefix(n);
    return n;
  };
  parseGrantsGovXML(stream, {}, acceptAll);
  return 0;
}
