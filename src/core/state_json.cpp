#include "core/state_json.hpp"

#include "json/decode.hpp"
#include "json/encode.hpp"

namespace orvanta {

void encodeState(const State& state, std::string& out) { json::encodeJSON(state, out); }

Status encodeStateToFile(const State& state, std::FILE* f) {
  return json::encodeJSONToFile(state, f);
}

Result<State> decodeState(std::string_view text) { return json::decodeJSON<State>(text); }

Result<State> decodeStateInPlace(const std::string& text) {
  return json::decodeJSONInPlace<State>(text);
}

}  // namespace orvanta
