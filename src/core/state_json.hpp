#pragma once

// Reading and writing the whole State as JSON (the state file and the state
// reply). The generic codec does the work; these entry points instantiate it
// for State once.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/state.hpp"

namespace orvanta {

// Appends the compact JSON of the state to out.
void encodeState(const State& state, std::string& out);
// The same, handed to flush in chunks of about chunkBytes through buffer
// (json::encodeJSONChunked). Returns false once a flush failed.
bool encodeStateChunked(const State& state, std::string& buffer,
                        std::function<bool(std::string_view)> flush, std::size_t chunkBytes);
Result<State> decodeState(std::string_view text);
// Reads in place, without copying the text, when text.capacity() leaves
// json::kParsePadding (64) spare bytes: read the state file into a string
// reserved that much larger.
Result<State> decodeStateInPlace(const std::string& text);

}  // namespace orvanta
