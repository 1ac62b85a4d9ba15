#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta {

// Whole dollars of a money text such as "$1.5M", "2,500" or "$3.2b"; the
// decimal digits are scaled exactly and truncated toward zero. A text that is
// not a finite decimal number, or a value beyond 64 bits, gives 0.
std::int64_t parseMoney(std::string_view text);

// Short label: "Not stated", "$999", "$2K", "$1.2M", "$2.0B".
std::string moneyLabel(std::int64_t dollars);

}  // namespace orvanta
