#pragma once

// Loosely typed values of the award services' JSON replies. The services send
// the same member as a text in one reply and a number or a list in the next,
// so the clients keep award objects in this form and read members through
// anyString and parseInt64Loose.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace simdjson::dom {
class element;
}

namespace orvanta {

struct LooseValue {
  enum class Kind { Missing, Null, Bool, Text, NumberLiteral, Integer, Float, List, Object };

  Kind kind = Kind::Missing;
  bool boolean = false;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;  // a Text, or a NumberLiteral's digits as written
  std::vector<LooseValue> items;
  std::vector<std::pair<std::string, LooseValue>> members;

  // Defined where LooseValue is complete: a member list of pairs holding the
  // type itself cannot have its copy and move generated inside the class.
  LooseValue();
  LooseValue(const LooseValue&);
  LooseValue(LooseValue&&) noexcept;
  LooseValue& operator=(const LooseValue&);
  LooseValue& operator=(LooseValue&&) noexcept;
  ~LooseValue();

  static LooseValue ofText(std::string s);
  static LooseValue ofLiteral(std::string digits);
  static LooseValue ofInteger(std::int64_t n);
  static LooseValue ofFloat(double d);
  static LooseValue ofBool(bool b);
  static LooseValue ofList(std::vector<LooseValue> values);

  bool missing() const { return kind == Kind::Missing; }
  // The member under key (the first, compared exactly); an empty value when
  // this is no object or has no such member.
  const LooseValue& operator[](std::string_view key) const;
};

// The value of a parsed DOM element. Whole numbers that fit 64 bits become
// integers; larger unsigned ones keep their digits as a literal.
LooseValue looseFromDOM(const simdjson::dom::element& element);
// The first JSON value of a text.
Expected<LooseValue, Error> parseLooseJSON(std::string_view json);

// The text of a value: a text trimmed, a literal as written, a number in
// plain decimal (1500000, 0.5), a list's non-empty texts joined with "; ";
// empty for anything else.
std::string anyString(const LooseValue& value);

// A whole number from a value: a text without "," and "$" read as a decimal
// number and truncated; a literal read as a decimal integer (else 0); a number
// truncated toward zero. NaN and non-numbers give 0; values beyond 64 bits
// saturate.
std::int64_t parseInt64Loose(const LooseValue& value);

// Investigator names from a text ("A; B|C" and line feeds separate, commas do
// not) or a list of such values: trimmed, without empties and repeats.
std::vector<std::string> splitInvestigatorNames(const LooseValue& value);

}  // namespace orvanta
