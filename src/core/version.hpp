#pragma once

namespace orvanta {

// The program version; also the `version` stamped into every saved state.
inline constexpr const char* kVersion = ORVANTA_VERSION;

}  // namespace orvanta
