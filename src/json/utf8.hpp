#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta::json {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence that starts at s[i], or 0 when the
// bytes there do not form one (a stray continuation byte, an overlong form, a
// surrogate, a value beyond U+10FFFF, or a sequence cut short). ASCII gives 1.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i);

// s with every byte that is not part of a well-formed sequence replaced by
// U+FFFD.
std::string toValidUtf8(std::string_view s);

}  // namespace orvanta::json
