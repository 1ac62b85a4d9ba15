/*
 * Turns a parsed simdjson document into a tree of LooseValue nodes that own their strings, then
 * reads those nodes as text, whole numbers or investigator names. parseLooseJSON hands the root to
 * looseFromDOM, which calls listFromDOM and objectFromDOM, and these call it back for each child.
 * The readers branch on the kind alone: a kind they cannot read gives an empty text, 0 or no
 * names. Only a JSON text that does not parse produces an error.
 */
#include "funding/loose_json.hpp"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "core/text.hpp"

namespace orvanta {

namespace {

constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();

// Converting a double outside the 64-bit range to an integer is undefined in C++, so NaN and both
// limits are dealt with before the cast.
std::int64_t truncateSaturating(double d) {
  if (std::isnan(d)) return 0;
  // 2^63 is exactly representable; anything at or past it saturates.
  if (d >= 9223372036854775808.0) return kMax;
  // Strictly less, because -2^63 itself is a valid std::int64_t and may go through the cast.
  if (d < -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(d);
}

// std::from_chars accepts a leading minus but no plus, so "+5" must become "5". "+-5" and a lone
// "+" stay as they are and are then rejected by the parsers instead of being read as a number.
std::string_view withoutPlus(std::string_view s) {
  if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
  return s;
}

// The whole text as a decimal integer, saturating beyond 64 bits.
std::int64_t parseDecimalInteger(std::string_view s) {
  s = withoutPlus(s);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // Checked before the range error, because from_chars moves end past the digits even when they
  // overflow: "12x", "1.5" and an overlong number with trailing letters all give 0.
  if (end != s.data() + s.size() || s.empty()) return 0;
  // On overflow from_chars leaves n untouched, so the sign has to come from the text.
  if (ec == std::errc::result_out_of_range) return s.front() == '-' ? kMin : kMax;
  return ec == std::errc{} ? n : 0;
}

// The whole text as a floating-point number, truncated; 0 when it is none.
std::int64_t parseFloatTruncated(std::string_view s) {
  s = withoutPlus(s);
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (s.empty() || end != s.data() + s.size()) return 0;
  if (ec == std::errc::result_out_of_range) {
    // Out of range is an underflow (a negative exponent: truncates to 0) or
    // an overflow (saturates with the number's sign).
    std::size_t e = s.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-') return 0;
    return s.front() == '-' ? kMin : kMax;
  }
  return ec == std::errc{} ? truncateSaturating(d) : 0;
}

// The shortest digits that read back as the same double, without an exponent: 1.5e6 gives
// "1500000". Even the longest fixed form of a double stays below 400 characters, so the buffer
// holds it.
std::string plainDecimal(double d) {
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return ec == std::errc{} ? std::string(buf, end) : std::string();
}

LooseValue listFromDOM(const simdjson::dom::element& element) {
  LooseValue v;
  v.kind = LooseValue::Kind::List;
  simdjson::dom::array list;
  if (element.get_array().get(list)) return v;
  for (simdjson::dom::element item : list) v.items.push_back(looseFromDOM(item));
  return v;
}

LooseValue objectFromDOM(const simdjson::dom::element& element) {
  LooseValue v;
  v.kind = LooseValue::Kind::Object;
  simdjson::dom::object object;
  if (element.get_object().get(object)) return v;
  // Repeated keys are all kept in document order; operator[] then finds the first of them.
  for (auto field : object) {
    v.members.emplace_back(std::string(field.key), looseFromDOM(field.value));
  }
  return v;
}

}  // namespace

LooseValue::LooseValue() = default;
LooseValue::LooseValue(const LooseValue&) = default;
LooseValue::LooseValue(LooseValue&&) noexcept = default;
LooseValue& LooseValue::operator=(const LooseValue&) = default;
LooseValue& LooseValue::operator=(LooseValue&&) noexcept = default;
LooseValue::~LooseValue() = default;

LooseValue LooseValue::ofText(std::string s) {
  LooseValue v;
  v.kind = Kind::Text;
  v.text = std::move(s);
  return v;
}

LooseValue LooseValue::ofLiteral(std::string digits) {
  LooseValue v;
  v.kind = Kind::NumberLiteral;
  v.text = std::move(digits);
  return v;
}

LooseValue LooseValue::ofInteger(std::int64_t n) {
  LooseValue v;
  v.kind = Kind::Integer;
  v.integer = n;
  return v;
}

LooseValue LooseValue::ofFloat(double d) {
  LooseValue v;
  v.kind = Kind::Float;
  v.real = d;
  return v;
}

LooseValue LooseValue::ofBool(bool b) {
  LooseValue v;
  v.kind = Kind::Bool;
  v.boolean = b;
  return v;
}

LooseValue LooseValue::ofList(std::vector<LooseValue> values) {
  LooseValue v;
  v.kind = Kind::List;
  v.items = std::move(values);
  return v;
}

// One shared empty value stands for whatever is absent, so lookups can be chained: v["a"]["b"] is
// Missing when "a" does not exist. A found member is returned by reference and lives no longer
// than this object.
const LooseValue& LooseValue::operator[](std::string_view key) const {
  static const LooseValue none;
  for (const auto& [name, value] : members) {
    if (name == key) return value;
  }
  return none;
}

LooseValue looseFromDOM(const simdjson::dom::element& element) {
  using simdjson::dom::element_type;
  LooseValue v;
  switch (element.type()) {
    case element_type::STRING:
      return LooseValue::ofText(std::string(element.get_string().value_unsafe()));
    case element_type::INT64:
      return LooseValue::ofInteger(element.get_int64().value_unsafe());
    // simdjson reports this type only for numbers above the signed range. 9223372036854775808 thus
    // keeps its exact digits for anyString, while parseInt64Loose saturates it.
    case element_type::UINT64:
      return LooseValue::ofLiteral(std::to_string(element.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
      return LooseValue::ofFloat(element.get_double().value_unsafe());
    case element_type::BOOL:
      return LooseValue::ofBool(element.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
      // An explicit null is not the same as an absent member: missing() is false for it.
      v.kind = LooseValue::Kind::Null;
      return v;
    case element_type::ARRAY:
      return listFromDOM(element);
    case element_type::OBJECT:
      return objectFromDOM(element);
  }
  return v;
}

Expected<LooseValue, Error> parseLooseJSON(std::string_view json) {
  // The parser owns the memory that root points into, and both end with this call. The result
  // outlives them because looseFromDOM copies every text and key.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto error = parser.parse(json.data(), json.size()).get(root)) {
    return Unexpected(Error(std::string("decode JSON: ") + simdjson::error_message(error)));
  }
  return looseFromDOM(root);
}

std::string anyString(const LooseValue& value) {
  using Kind = LooseValue::Kind;
  switch (value.kind) {
    case Kind::Text:
      return trimSpace(value.text);
    case Kind::NumberLiteral:
      return value.text;
    case Kind::Integer:
      return std::to_string(value.integer);
    case Kind::Float:
      return plainDecimal(value.real);
    case Kind::List: {
      std::string joined;
      for (const LooseValue& item : value.items) {
        std::string text = anyString(item);
        // Skipping empty texts avoids stray separators, and nested lists flatten: ["A", null,
        // ["B", "C"]] gives "A; B; C".
        if (text.empty()) continue;
        if (!joined.empty()) joined += "; ";
        joined += text;
      }
      return joined;
    }
    default:
      return {};
  }
}

std::int64_t parseInt64Loose(const LooseValue& value) {
  using Kind = LooseValue::Kind;
  switch (value.kind) {
    case Kind::Text: {
      std::string digits = trimSpace(value.text);
      // "$1,234.56" becomes "1234.56" and is read as 1234. Commas go wherever they stand, so "1,5"
      // is read as 15.
      std::erase_if(digits, [](char c) { return c == ',' || c == '$'; });
      return parseFloatTruncated(digits);
    }
    case Kind::NumberLiteral:
      return parseDecimalInteger(value.text);
    case Kind::Integer:
      return value.integer;
    case Kind::Float:
      return truncateSaturating(value.real);
    default:
      return 0;
  }
}

std::vector<std::string> splitInvestigatorNames(const LooseValue& value) {
  if (value.kind == LooseValue::Kind::Missing) return {};
  std::vector<std::string> names;
  // Each entry is split on its own and may hold several names. Uniqueness is applied again here
  // because the same name can come from two entries: ["A; B", "B"] gives A and B.
  if (value.kind == LooseValue::Kind::List) {
    for (const LooseValue& item : value.items) {
      for (std::string& name : splitInvestigatorNames(item)) names.push_back(std::move(name));
    }
    return uniqueStrings(names);
  }
  std::string text = anyString(value);
  std::string part;
  for (char c : text) {
    if (c == ';' || c == '|' || c == '\n') {
      names.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // The last name has no separator after it, so it is added here; an empty text adds one empty
  // part, which is dropped below.
  names.push_back(part);
  return uniqueStrings(names);  // trims and drops the empty parts
}

}  // namespace orvanta
