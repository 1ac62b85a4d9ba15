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

namespace {
// The shortest form of v that reads back as the same value of its own type.
template <class F>
void appendShortest(std::string& out, F v) {
  if (!std::isfinite(v)) {
    out.append("null");
    return;
  }
  char buf[64];
  const F a = std::fabs(v);
  if (a == 0 || (a >= F(1e-6) && a < F(1e21))) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, r.ptr);
    return;
  }
  // Exponent form with the exponent's leading zero dropped: 1e-07 -> 1e-7.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::size_t n = static_cast<std::size_t>(r.ptr - buf);
  if (n >= 4 && buf[n - 4] == 'e' && buf[n - 2] == '0') {
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.append(buf, n);
}
}  // namespace

void appendFloat(std::string& out, double v) { appendShortest(out, v); }

void appendFloat32(std::string& out, float v) { appendShortest(out, v); }

}  // namespace orvanta::json
