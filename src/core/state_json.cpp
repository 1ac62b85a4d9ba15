/*
 * Turns a State into JSON text and back by passing each call straight to the codec, which takes
 * names and omissions from the jsonFields tables.
 */
#include "core/state_json.hpp"

#include "json/decode.hpp"
#include "json/encode.hpp"

namespace orvanta {

void encodeState(const State& state, std::string& out) { json::encodeJSON(state, out); }

bool encodeStateChunked(const State& state, std::string& buffer,
                        std::function<bool(std::string_view)> flush, std::size_t chunkBytes) {
  // flush was taken by value, so it is moved on instead of copied.
  return json::encodeJSONChunked(state, buffer, std::move(flush), chunkBytes);
}

Result<State> decodeState(std::string_view text) { return json::decodeJSON<State>(text); }

Result<State> decodeStateInPlace(const std::string& text) {
  return json::decodeJSONInPlace<State>(text);
}

}  // namespace orvanta
