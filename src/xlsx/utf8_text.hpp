#pragma once

// Small text helpers private to the workbook code: UTF-8 decoding that
// reports invalid bytes, Unicode white space, character counts, quoting for
// messages and whole numbers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::xlsx_detail {

// One decoded character. An invalid or truncated sequence decodes as a single
// byte with valid == false (cp is then U+FFFD).
struct Utf8Char {
  char32_t cp = 0;
  std::size_t len = 1;
  bool valid = true;
};
Utf8Char decodeUtf8(std::string_view s, std::size_t at);
void appendUtf8(std::string& out, char32_t cp);

bool isUnicodeSpace(char32_t cp);
// Removes leading and trailing Unicode white space.
std::string_view trimSpace(std::string_view s);

// Characters of a text; each invalid byte counts as one character.
std::size_t countChars(std::string_view s);
// The first n characters of a text (the whole text when it has fewer).
std::string_view firstChars(std::string_view s, std::size_t n);

// The text in double quotes with quotes, backslashes and characters that do
// not print escaped, for messages that name user data.
std::string quoteText(std::string_view s);

// Simple case folding per character, for comparisons that ignore case.
std::string foldCase(std::string_view s);

// A decimal integer after trimming: an optional sign, then digits only, in
// range.
std::optional<std::int64_t> wholeNumber(std::string_view s);

}  // namespace orvanta::xlsx_detail
