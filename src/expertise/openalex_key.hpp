#pragma once

#include <string_view>

#include "core/error.hpp"

namespace orvanta {

class Fetcher;

// The OpenAlex search every key check uses: the home university by its full name.
inline constexpr std::string_view kHomeUniversityFullName = "QRU";

// Checks that OpenAlex accepts the key with one small author search.
Status validateOpenAlexKey(Fetcher& fetcher, std::string_view key);

}  // namespace orvanta
