// The state file decoder: any text either fails to decode or gives a state
// that encodes into a text that decodes again.

#include "core/state_json.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  Result<State> state = decodeState(fuzz::inputText(data, size));
  if (!state) return 0;
  std::string again;
  encodeState(*state, again);
  if (!decodeState(again)) __builtin_trap();
  return 0;
}
