/*
 * Decodes UTF-8 one character at a time and builds trimming, counting, cutting, quoting and case
 * folding on that single step. A bad byte is consumed alone and flagged as invalid, so every loop
 * here moves forward and can decide for itself how to treat it. Whole numbers are parsed from the
 * trimmed text.
 */
#include "xlsx/utf8_text.hpp"

#include <fmt/format.h>
#include <utf8proc.h>

#include <charconv>

namespace orvanta::xlsx_detail {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The allowed range of the second byte after a given lead byte; the ranges
// exclude overlong forms, surrogates and code points above U+10FFFF.
struct LeadRule {
  std::size_t len;
  unsigned char lo, hi;
};
// For example E0 must be followed by at least A0, as E0 80 would be an overlong form, and ED by at
// most 9F, as ED A0 would begin a surrogate.
LeadRule leadRule(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  // Length 0 marks bytes that cannot start a sequence: continuation bytes, C0, C1 and F5 upwards.
  // ASCII is handled by decodeUtf8 before it gets here.
  return {0, 0, 0};
}

bool printable(char32_t cp) {
  if (cp == U' ') return true;
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  // Relies on the order of utf8proc's categories: letters, marks, numbers, punctuation and symbols
  // lie between LU and SO, while unassigned, separator and control characters lie outside. The
  // plain space is a separator, hence the test above.
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_SO;
}

void appendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case U'\a':
      out += "\\a";
      return;
    case U'\b':
      out += "\\b";
      return;
    case U'\f':
      out += "\\f";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\v':
      out += "\\v";
      return;
    default:
      break;
  }
  auto v = static_cast<unsigned>(cp);
  if (cp < 0x20 || cp == 0x7F) {
    out += fmt::format("\\x{:02x}", v);
  } else if (cp < 0x10000) {
    out += fmt::format("\\u{:04x}", v);
  } else {
    out += fmt::format("\\U{:08x}", v);
  }
}

}  // namespace

// The offset must lie inside s, since its byte is read unchecked.
Utf8Char decodeUtf8(std::string_view s, std::size_t at) {
  auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) return {b0, 1, true};
  LeadRule rule = leadRule(b0);
  if (rule.len == 0 || at + rule.len > s.size()) return {U'\uFFFD', 1, false};
  auto b1 = static_cast<unsigned char>(s[at + 1]);
  if (b1 < rule.lo || b1 > rule.hi) return {U'\uFFFD', 1, false};
  // The mask keeps the payload bits of the lead byte: 1F, 0F or 07 for lengths 2, 3 and 4. E2 82
  // AC gives 2, then 82, then 20AC (all hexadecimal), the euro sign.
  char32_t cp = b0 & (0xFF >> (rule.len + 1));
  for (std::size_t k = 1; k < rule.len; ++k) {
    auto b = static_cast<unsigned char>(s[at + k]);
    if (!isContinuation(b)) return {U'\uFFFD', 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, rule.len, true};
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isUnicodeSpace(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trimSpace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    Utf8Char c = decodeUtf8(s, begin);
    if (!c.valid || !isUnicodeSpace(c.cp)) break;
    begin += c.len;
  }
  std::size_t end = begin;
  // Scans forward, as characters cannot be decoded backwards with the same step. end moves past
  // each character that is not white space, so inner spaces stay and trailing ones fall away; a
  // text of white space alone gives an empty view.
  for (std::size_t i = begin; i < s.size();) {
    Utf8Char c = decodeUtf8(s, i);
    i += c.len;
    if (!c.valid || !isUnicodeSpace(c.cp)) end = i;
  }
  return s.substr(begin, end - begin);
}

std::size_t countChars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeUtf8(s, i).len) ++n;
  return n;
}

std::string_view firstChars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) i += decodeUtf8(s, i).len;
  return s.substr(0, i);
}

std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    Utf8Char c = decodeUtf8(s, i);
    if (!c.valid) {
      // An invalid byte is shown by its own value, for example \xff, not as the replacement
      // character.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
    } else if (c.cp == U'"' || c.cp == U'\\') {
      out += '\\';
      out += static_cast<char>(c.cp);
    } else if (printable(c.cp)) {
      out.append(s.substr(i, c.len));
    } else {
      appendEscaped(out, c.cp);
    }
    i += c.len;
  }
  out += '"';
  return out;
}

std::string foldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Utf8Char c = decodeUtf8(s, i);
    if (c.valid) {
      appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c.cp))));
    } else {
      // Invalid bytes are copied as they are, so texts that differ only in them stay different.
      out += s[i];
    }
    i += c.len;
  }
  return out;
}

std::optional<std::int64_t> wholeNumber(std::string_view s) {
  s = trimSpace(s);
  // std::from_chars accepts a minus sign but no plus, so one plus is removed first: " +42 " gives
  // 42, "++42" nothing.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The end check rejects trailing text such as "12a" or "1.0"; ec covers missing digits and
  // values outside 64 bits.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace orvanta::xlsx_detail
