#include "json/decode.hpp"

#include <charconv>
#include <cmath>

#include "json/utf8.hpp"

namespace orvanta::json {

std::string_view describeType(Element e) {
  switch (e.type()) {
    case simdjson::dom::element_type::ARRAY:
      return "an array";
    case simdjson::dom::element_type::OBJECT:
      return "an object";
    case simdjson::dom::element_type::INT64:
    case simdjson::dom::element_type::UINT64:
      return "an integer";
    case simdjson::dom::element_type::DOUBLE:
      return "a number with a fraction or exponent";
    case simdjson::dom::element_type::STRING:
      return "a string";
    case simdjson::dom::element_type::BOOL:
      return "a boolean";
    case simdjson::dom::element_type::NULL_VALUE:
      return "null";
  }
  return "an unknown value";
}

Unexpected<DecodeError> wrongType(Element e, std::string_view expected) {
  const std::string found(describeType(e));
  return Unexpected(DecodeError{
      {}, "expected " + std::string(expected) + ", found " + found, std::string(expected), found});
}

Decoded decodeValue(Element e, std::string& out) {
  if (e.is_null()) return {};
  std::string_view s;
  if (e.get_string().get(s)) return wrongType(e, expectedTypeName<std::string>());
  out.assign(s);
  return {};
}

Decoded decodeValue(Element e, bool& out) {
  if (e.is_null()) return {};
  if (e.get_bool().get(out)) return wrongType(e, expectedTypeName<bool>());
  return {};
}

Decoded decodeValue(Element e, double& out) {
  if (e.is_null()) return {};
  if (e.get_double().get(out)) return wrongType(e, expectedTypeName<double>());
  return {};
}

// Only a whole number in the 64-bit range is an integer: a fraction, an
// exponent form or a quoted number is refused.
Decoded decodeInteger(Element e, std::int64_t& out) {
  switch (e.type()) {
    case simdjson::dom::element_type::INT64:
      out = e.get_int64().value_unsafe();
      return {};
    case simdjson::dom::element_type::UINT64:
      return Unexpected(DecodeError{{}, "number out of range"});
    default:
      return wrongType(e, expectedTypeName<std::int64_t>());
  }
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \uXXXX escape at s[i], or -1 when there is none.
int escapedUnit(std::string_view s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int h = hexValue(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

bool isHighSurrogate(int u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isSurrogate(int u) { return u >= 0xD800 && u <= 0xDFFF; }

// Replaces every \u escape of a lone surrogate (which the parser refuses) by
// \ufffd; a high surrogate followed by a low one stays.
std::string repairLoneSurrogates(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i++]);
      continue;
    }
    const int unit = escapedUnit(s, i);
    if (!isSurrogate(unit)) {
      out.append(s.substr(i, 2));  // any other escape, kept whole
      i += 2;
      continue;
    }
    const int next = escapedUnit(s, i + 6);
    if (isHighSurrogate(unit) && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(s.substr(i, 12));
      i += 12;
      continue;
    }
    out.append("\\ufffd");
    i += 6;
  }
  return out;
}

// Input that other JSON readers accept with U+FFFD in place of the bad
// characters: invalid UTF-8 and escaped lone surrogates.
bool isRepairable(simdjson::error_code err) {
  return err == simdjson::UTF8_ERROR || err == simdjson::STRING_ERROR;
}

Result<Element> parseOrRepair(simdjson::dom::parser& parser, std::string_view text, bool padded,
                              std::string* repaired) {
  Element root;
  auto err = parser.parse(text.data(), text.size(), !padded).get(root);
  if (isRepairable(err) && repaired) {
    *repaired = repairLoneSurrogates(toValidUtf8(text));
    err = parser.parse(*repaired).get(root);
  }
  if (err) return fail(std::string("decode JSON: ") + simdjson::error_message(err));
  return root;
}

}  // namespace

Result<Element> parseDocument(simdjson::dom::parser& parser, std::string_view text,
                              std::string* repaired) {
  return parseOrRepair(parser, text, false, repaired);
}

Result<Element> parseDocument(simdjson::dom::parser& parser, const std::string& text,
                              std::string* repaired) {
  return parseOrRepair(parser, text, text.capacity() - text.size() >= kParsePadding, repaired);
}

namespace {

bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// End of the string that starts with the quote at s[i]: the index after its
// closing quote, or s.size() when it is not closed.
std::size_t skipString(std::string_view s, std::size_t i) {
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return i + 1;
    }
  }
  return s.size();
}

}  // namespace

std::string_view firstJSONValue(std::string_view body) {
  std::size_t start = 0;
  while (start < body.size() && isJSONSpace(body[start])) ++start;
  // No value: empty text where the body ends, never a view of nothing, so
  // that a parser reading it is handed the body's own memory.
  if (start == body.size()) return body.substr(start);
  const char first = body[start];
  std::size_t i = start;
  if (first == '"') return body.substr(start, skipString(body, start) - start);
  if (first != '{' && first != '[') {
    while (i < body.size() && !isJSONSpace(body[i]) && body[i] != '{' && body[i] != '[' &&
           body[i] != '"')
      ++i;
    return body.substr(start, i - start);
  }
  int depth = 0;
  while (i < body.size()) {
    const char c = body[i];
    if (c == '"') {
      i = skipString(body, i);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return body.substr(start, i + 1 - start);
    ++i;
  }
  return body.substr(start);  // unclosed: the parser reports it
}

namespace {

bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The value of a number token as a double (infinite when beyond the range),
// or nothing when the parser reads it: a fraction or exponent form within
// the double range, or an integer within 64 bits.
std::optional<double> unreadableValue(std::string_view token) {
  const char* first = token.data();
  const char* last = first + token.size();
  const bool integer = token.find_first_of(".eE") == std::string_view::npos;
  if (integer) {
    std::int64_t i = 0;
    std::uint64_t u = 0;
    if (std::from_chars(first, last, i).ec != std::errc::result_out_of_range) return std::nullopt;
    if (token.front() != '-' &&
        std::from_chars(first, last, u).ec != std::errc::result_out_of_range) {
      return std::nullopt;
    }
  }
  double d = 0;
  if (std::from_chars(first, last, d).ec == std::errc::result_out_of_range) {
    // Past the largest double, or below the smallest denormal (which reads as 0).
    const std::size_t exponent = token.find_first_of("eE");
    const bool tiny = exponent + 1 < token.size() && token[exponent + 1] == '-';
    if (tiny) return std::nullopt;
    return token.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  if (!integer) return std::nullopt;
  return d;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The value a writer meant by a word JSON has no place for (NaN, Infinity,
// -Infinity, inf: what some languages write for a number that is not
// finite), or nothing for any other word.
std::optional<double> nonFiniteWord(std::string_view word) {
  const bool negative = word.front() == '-';
  if (negative || word.front() == '+') word.remove_prefix(1);
  if (equalsIgnoringAsciiCase(word, "nan")) return std::nan("");
  if (equalsIgnoringAsciiCase(word, "inf") || equalsIgnoringAsciiCase(word, "infinity")) {
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return std::nullopt;
}

// Where the word starting at text[i] (an optional sign, then letters) ends.
std::size_t wordEnd(std::string_view text, std::size_t i) {
  if (text[i] == '-' || text[i] == '+') ++i;
  while (i < text.size() && isAsciiLetter(text[i])) ++i;
  return i;
}

bool startsWord(std::string_view text, std::size_t i) {
  if (isAsciiLetter(text[i])) return true;
  return (text[i] == '-' || text[i] == '+') && i + 1 < text.size() && isAsciiLetter(text[i + 1]);
}

}  // namespace

std::optional<UnreadableNumber> findUnreadableNumber(std::string_view text) {
  std::string_view key;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      const std::size_t end = skipString(text, i);
      std::size_t next = end;
      while (next < text.size() && isJSONSpace(text[next])) ++next;
      if (next < text.size() && text[next] == ':') key = text.substr(i + 1, end - i - 2);
      i = end;
      continue;
    }
    if (startsWord(text, i)) {
      const std::size_t end = wordEnd(text, i);
      if (auto value = nonFiniteWord(text.substr(i, end - i))) {
        return UnreadableNumber{std::string(key), *value};
      }
      i = end;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && isNumberChar(text[end])) ++end;
    if (auto value = unreadableValue(text.substr(i, end - i))) {
      return UnreadableNumber{std::string(key), *value};
    }
    i = end;
  }
  return std::nullopt;
}

std::string memberProblem(const DecodeError& e) {
  if (e.expected.empty()) return e.path + ": " + e.what;
  return e.path + " must be " + e.expected + ", not " + e.found;
}

std::string nullValueProblem(std::string path, std::string_view expected) {
  return memberProblem(DecodeError{
      .path = std::move(path), .what = {}, .expected = std::string(expected), .found = "null"});
}

Error decodeFailure(const DecodeError& e) {
  if (e.path.empty()) return Error("decode JSON: " + e.what);
  return Error("decode JSON: key \"" + e.path + "\": " + e.what);
}

}  // namespace orvanta::json
