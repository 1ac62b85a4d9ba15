#pragma once

// The one home of UTF-8 well-formedness: which bytes form a character, and
// how a text with bad bytes is repaired. Higher layers (core's decoder and
// text helpers) build on these rules instead of restating them.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanta::json {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// True for the bytes 0x80-0xBF that continue a multi-byte sequence.
inline bool isUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence that starts at s[i], or 0 when the
// bytes there do not form one (a stray continuation byte, an overlong form, a
// surrogate, a value beyond U+10FFFF, or a sequence cut short). ASCII gives 1.
// Inline: the JSON writer and the text decoder call it once per character.
inline std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = at(0);
  const std::size_t left = s.size() - i;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && isUtf8Continuation(at(1)) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !isUtf8Continuation(at(1)) || !isUtf8Continuation(at(2))) return 0;
    if (c == 0xE0 && at(1) < 0xA0) return 0;   // overlong
    if (c == 0xED && at(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !isUtf8Continuation(at(1)) || !isUtf8Continuation(at(2)) ||
        !isUtf8Continuation(at(3)))
      return 0;
    if (c == 0xF0 && at(1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && at(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// True when every byte of s is part of a well-formed sequence.
bool isValidUtf8(std::string_view s);

// s with every byte that is not part of a well-formed sequence replaced by
// U+FFFD.
std::string toValidUtf8(std::string_view s);

}  // namespace orvanta::json
