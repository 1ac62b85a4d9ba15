#pragma once

// Reading and writing the whole State as JSON (the state file and the state
// reply). The generic codec does the work; these entry points instantiate it
// for State once.

#include <cstdio>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/state.hpp"

namespace orvanta {

// Appends the compact JSON of the state to out.
void encodeState(const State& state, std::string& out);
// Writes the compact JSON of the state to f in chunks. The caller flushes,
// syncs and closes f.
Status encodeStateToFile(const State& state, std::FILE* f);
Result<State> decodeState(std::string_view text);
// Reads in place, without copying the text, when text.capacity() leaves
// json::kParsePadding (64) spare bytes: read the state file into a string
// reserved that much larger.
Result<State> decodeStateInPlace(const std::string& text);

}  // namespace orvanta
