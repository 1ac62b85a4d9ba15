/*
 * Turns strings and numbers into JSON text appended to the caller's buffer. Strings are scanned
 * through a byte class table: runs of plain bytes are copied in one append, and a byte that needs
 * an escape or a UTF-8 check ends the run. Numbers are formatted by std::to_chars in a stack
 * buffer, with floats taking plain decimal or exponent form by their magnitude.
 */
#include "json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/utf8.hpp"

namespace orvanta::json {
namespace {

enum ByteClass : unsigned char { kPlain, kEscape, kMultiByte };

constexpr std::array<unsigned char, 256> makeByteClasses() {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20 || b == '"' || b == '\\' || b == '<' || b == '>' || b == '&') {
      t[b] = kEscape;
    } else if (b >= 0x80) {
      t[b] = kMultiByte;
    } else {
      t[b] = kPlain;
    }
  }
  return t;
}
constexpr auto kByteClasses = makeByteClasses();

void appendEscapedAscii(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"':
      out.append("\\\"");
      return;
    case '\\':
      out.append("\\\\");
      return;
    case '\n':
      out.append("\\n");
      return;
    case '\r':
      out.append("\\r");
      return;
    case '\t':
      out.append("\\t");
      return;
    case '\b':
      out.append("\\b");
      return;
    case '\f':
      out.append("\\f");
      return;
    default:
      break;
  }
  const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
  out.append(esc, 6);
}

// Writes the multi-byte character at s[i] (or U+FFFD for one invalid byte)
// and returns how many input bytes it consumed.
std::size_t appendMultiByte(std::string& out, std::string_view s, std::size_t i) {
  const std::size_t n = utf8SequenceLength(s, i);
  if (n == 0) {
    out.append(kReplacementCharacter);
    return 1;
  }
  // U+2028 and U+2029 end lines in JavaScript source.
  if (n == 3 && s[i] == '\xE2' && s[i + 1] == '\x80' &&
      (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
    out.append(s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
    return 3;
  }
  out.append(s.data() + i, n);
  return n;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view s) {
  out.push_back('"');
  // The bytes from runStart up to i are scanned and plain but not yet copied.
  std::size_t runStart = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const unsigned char cls = kByteClasses[c];
    if (cls == kPlain) {
      ++i;
      continue;
    }
    out.append(s.data() + runStart, i - runStart);
    if (cls == kEscape) {
      appendEscapedAscii(out, c);
      ++i;
    } else {
      i += appendMultiByte(out, s, i);
    }
    runStart = i;
  }
  out.append(s.data() + runStart, s.size() - runStart);
  out.push_back('"');
}

void appendInteger(std::string& out, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void appendPlainDecimal(std::string& out, double v) {
  // The shortest digits come from the exponent form: a fixed layout of large
  // values would spell out the binary value's exact integer digits instead.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = text.find('e');
  int exponent = 0;
  // from_chars takes a minus sign but no plus, so the '+' of "e+20" is stepped over.
  const char* expStart = text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0);
  std::from_chars(expStart, text.data() + text.size(), exponent);
  std::string_view mantissa = text.substr(0, e);
  if (mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits.push_back(c);
  const int n = static_cast<int>(digits.size());
  // 1.5e-03 has digits "15" and point -2, giving 0.0015; 1.25e+01 has "125" and point 2, giving
  // 12.5; 7.7825e+20 has "77825" and point 21, so 16 zeros follow. Zero is "0e+00" with point 1
  // and comes out as 0.
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else if (point >= n) {
    out.append(digits);
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point));
  }
}

void appendFloat(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  const double a = std::fabs(v);
  // Zero is tested on its own because it lies below the 1e-6 bound and would otherwise be written
  // as an exponent.
  if (a == 0 || (a >= 1e-6 && a < 1e21)) return appendPlainDecimal(out, v);
  // Exponent form with the exponent's leading zero dropped: 1e-07 -> 1e-7.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::size_t n = static_cast<std::size_t>(r.ptr - buf);
  // to_chars writes at least two exponent digits. Exponents such as e+21 or e-100 have no leading
  // zero and stay as they are.
  if (n >= 4 && buf[n - 4] == 'e' && buf[n - 2] == '0') {
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.append(buf, n);
}

}  // namespace orvanta::json
