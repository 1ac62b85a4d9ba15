#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// ---- UTF-8 and Unicode primitives ----

// One step of UTF-8 decoding: the code point and how many bytes it took.
// An invalid or truncated sequence yields valid == false and length 1, so a
// caller always moves forward by at least one byte.
struct Utf8Step {
  char32_t cp = 0;
  std::size_t length = 1;
  bool valid = false;
};
Utf8Step decodeUTF8(std::string_view s, std::size_t pos);
void appendUTF8(std::string& out, char32_t cp);

// Unicode white space: U+0009-000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isUnicodeSpace(char32_t cp);
// Control characters: C0 (U+0000-001F), DEL and C1 (U+0080-009F).
bool isControlChar(char32_t cp);
// The bidirectional embedding, override and isolate controls (U+202A-202E,
// U+2066-2069), which make the text after them read in another direction.
bool isBidiControl(char32_t cp);
// Whether the text holds a control character or a bidirectional control;
// invalid UTF-8 is neither.
bool hasControlOrBidiChar(std::string_view s);
// Letters (categories L*) and decimal digits (Nd) of any script.
bool isLetterOrDigit(char32_t cp);

// 0-9 only, whatever the locale.
inline bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Removes Unicode white space at both ends. The view form points into s.
std::string trimSpace(std::string_view s);
std::string_view trimSpaceView(std::string_view s);
// Empty or only Unicode white space.
inline bool isBlank(std::string_view s) { return trimSpaceView(s).empty(); }
// The words of a text (split at Unicode white space) joined with single blanks.
std::string collapseSpace(std::string_view s);
// The lines of a text, split at "\n" alone; a text ending in "\n" ends with an
// empty line.
std::vector<std::string_view> splitLines(std::string_view s);
// The words of a text, split at Unicode white space.
std::vector<std::string> splitWords(std::string_view s);
// Simple per-code-point lower-case mapping; invalid bytes pass unchanged.
std::string toLowerUnicode(std::string_view s);
// Unicode case folding per code point (utf8proc's, so "ΟΔΟΣ" and "οδος"
// fold alike); invalid bytes pass unchanged.
std::string foldCaseUnicode(std::string_view s);
// Simple per-code-point upper-case mapping; invalid bytes pass unchanged.
std::string toUpperUnicode(std::string_view s);
// Lower-cases A-Z only, so byte offsets stay valid.
std::string asciiLower(std::string_view s);
// The longest prefix of at most maxBytes bytes that ends on a whole character.
std::string cutToBytes(std::string_view s, std::size_t maxBytes);
// Each byte that is not part of a valid UTF-8 sequence becomes U+FFFD.
std::string sanitizeUTF8(std::string_view s);
// Characters of a text; each invalid byte counts as one character.
std::size_t countChars(std::string_view s);
// The first n characters of a text (the whole text when it has fewer).
std::string_view firstChars(std::string_view s, std::size_t n);
// The text in double quotes, for messages that name user data: quotes and
// backslashes escaped, characters that do not print as \n, \x00, \u0000 or
// \U00000000, and each invalid byte as \xNN.
std::string quoteText(std::string_view s);

// ---- Text helpers shared by collectors, refresh, scorers and reports ----

// Plain text of an HTML page: one line per block, lines joined by "\n".
std::string stripHTML(std::string_view html);
// One trimmed text from an HTML fragment; line feeds inside it stay.
std::string cleanText(std::string_view fragment);
// Comparison key: the lower-cased letters and digits only ("Ph.D." -> "phd").
std::string norm(std::string_view text);
// File-name slug: lower-case letters and digits with single "-" between runs.
std::string slug(std::string_view text);

// Trimmed entries without empties and exact repeats, first-seen order.
std::vector<std::string> uniqueStrings(const std::vector<std::string>& list);
// The same, reusing the list's strings instead of copying them.
std::vector<std::string> uniqueStrings(std::vector<std::string>&& list);

// Whether the word is exactly one of the list's words.
bool isOneOf(std::string_view word, std::span<const std::string_view> list);
inline bool isOneOf(std::string_view word, std::initializer_list<std::string_view> list) {
  return isOneOf(word, std::span(list.begin(), list.size()));
}

// True when any key is a plain (case-sensitive) substring of text.
bool containsAny(std::string_view text, const std::vector<std::string>& keys);
bool containsAny(std::string_view text, std::initializer_list<std::string_view> keys);

// The trimmed text after the first occurrence of start, up to the earliest
// stop marker; markers match ignoring letter case. Empty when start is absent.
std::string textBetween(std::string_view text, std::string_view start,
                        const std::vector<std::string>& stops);
std::string textBetween(std::string_view text, std::string_view start,
                        std::initializer_list<std::string_view> stops);

}  // namespace orvanta
