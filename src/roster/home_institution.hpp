#pragma once

// Texts of the home university that roster and scholarly rules compare
// against. They name the university, not a host the program calls: outside
// hosts are services (core/services.hpp).

#include <string_view>

namespace orvanta::home {

// The built-in home institution's display name (its "full name").
inline constexpr std::string_view kUniversityName = "QRU";
// The university's web domain as its site names it ("Search qru.edu").
inline constexpr std::string_view kWebDomain = "qru.edu";
// The university's mail domain, and that of its agricultural centre.
inline constexpr std::string_view kMailDomain = "qru.edu";
inline constexpr std::string_view kAgCenterMailDomain = "agcenter.qru.edu";

}  // namespace orvanta::home
