// Every built-in direct source's collector, each page it asks for answered
// with the input.

#include "core/defaults.hpp"
#include "fuzz_support.hpp"
#include "sources/direct_sources.hpp"
#include "sources/fetcher.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvanta::fuzz::settleTime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  static const std::vector<SourceHealth> sources = defaultSources();
  const auto [branch, page] = fuzz::choose(fuzz::inputText(data, size), sources.size());
  fuzz::answerEveryRequest(std::string(page));
  Fetcher fetcher;
  collectDirectSource(fetcher, sources[branch]);
  return 0;
}
