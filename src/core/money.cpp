#include "core/money.hpp"

#include <cstdio>
#include <limits>
#include <optional>

#include "core/text.hpp"

namespace orvanta {
namespace {

// A decimal number as its significant digits and a power of ten:
// value = sign * digits * 10^exponent.
struct Decimal {
  bool negative = false;
  std::string digits;  // without leading zeros; empty for zero
  long long exponent = 0;
};


// Reads [+-] digits [. digits] [e [+-] digits] over the whole text, the only
// form accepted: no "inf", "nan", hex floats or separators.
std::optional<Decimal> readDecimal(std::string_view s) {
  Decimal d;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  std::size_t mantissaDigits = 0;
  for (; i < s.size() && isAsciiDigit(s[i]); ++i, ++mantissaDigits) d.digits.push_back(s[i]);
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && isAsciiDigit(s[i]); ++i, ++mantissaDigits) {
      d.digits.push_back(s[i]);
      --d.exponent;
    }
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negExp = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == s.size() || !isAsciiDigit(s[i])) return std::nullopt;
    long long e = 0;
    // Far beyond any 64-bit dollar amount; saturating keeps the sum in range.
    for (; i < s.size() && isAsciiDigit(s[i]); ++i) {
      e = std::min(e * 10 + (s[i] - '0'), 1'000'000LL);
    }
    d.exponent += negExp ? -e : e;
  }
  if (i != s.size()) return std::nullopt;
  d.digits.erase(0, d.digits.find_first_not_of('0'));
  return d;
}

// Truncates toward zero; nullopt when the magnitude does not fit 64 bits.
std::optional<std::int64_t> toWholeDollars(const Decimal& d) {
  if (d.digits.empty()) return 0;
  long long intDigits = static_cast<long long>(d.digits.size()) + d.exponent;
  if (intDigits <= 0) return 0;
  if (intDigits > 19) return std::nullopt;
  unsigned __int128 v = 0;
  for (long long k = 0; k < intDigits; ++k) {
    v = v * 10 + (k < static_cast<long long>(d.digits.size()) ? d.digits[k] - '0' : 0);
  }
  auto limit = static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
  if (v > limit + (d.negative ? 1 : 0)) return std::nullopt;
  if (d.negative) return static_cast<std::int64_t>(-static_cast<__int128>(v));
  return static_cast<std::int64_t>(v);
}

std::string withoutDollarsAndCommas(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '$' && c != ',') out.push_back(c);
  }
  return out;
}

std::string scaled(double value, const char* format) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

std::int64_t parseMoney(std::string_view text) {
  std::string s = withoutDollarsAndCommas(toLowerUnicode(trimSpace(text)));
  int power = 0;
  if (!s.empty()) {
    switch (s.back()) {
      case 'b':
        power = 9;
        break;
      case 'm':
        power = 6;
        break;
      case 'k':
        power = 3;
        break;
    }
    if (power != 0) s.pop_back();
  }
  std::optional<Decimal> d = readDecimal(trimSpace(s));
  if (!d) return 0;
  d->exponent += power;
  return toWholeDollars(*d).value_or(0);
}

std::string moneyLabel(std::int64_t dollars) {
  auto v = static_cast<double>(dollars);
  if (dollars <= 0) return "Not stated";
  if (dollars >= 1'000'000'000) return "$" + scaled(v / 1e9, "%.1f") + "B";
  if (dollars >= 1'000'000) return "$" + scaled(v / 1e6, "%.1f") + "M";
  if (dollars < 1'000) return "$" + std::to_string(dollars);
  return "$" + scaled(v / 1e3, "%.0f") + "K";
}

}  // namespace orvanta
