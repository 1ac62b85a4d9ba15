#pragma once

// The sizes, characters and amounts a route or an import accepts in what a
// user sends. Checked at the entry, before anything changes: a record with a
// megabyte-long name would be stored, saved and sent to the page with every
// state reply, and a nine-quintillion-dollar award would show in every match
// reason. Every route and import that stores text checks it through this one
// table of kinds.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

enum class TextKind {
  Line,  // ids, titles, URLs, e-mails and the other one-line texts
  Name,  // a name or a tag: a line without control characters
  Long,  // research texts, abstracts and notes
};

// Names, ids, titles, URLs and the other one-line texts.
inline constexpr std::size_t kShortTextMaxChars = 2000;
// Research texts and abstracts, as long as an idea's abstract may be.
inline constexpr std::size_t kLongTextMaxChars = 20000;

// What is wrong with a text of that kind, for a 400 that names the field:
// "<field> is too long (2,000 character maximum)" (20,000 for long texts), or
// for a name "<field> must not contain control characters" (C0, DEL, C1 and
// the bidirectional controls that make a name read backwards). Nothing when
// it passes.
std::optional<std::string> textProblem(TextKind kind, std::string_view field,
                                       std::string_view value);

// One text of a request or a row, with its field's name as messages give it.
struct CheckedText {
  std::string_view field;
  TextKind kind;
  std::string_view value;
};

// The first problem among the texts, in their order.
std::optional<std::string> firstTextProblem(std::initializer_list<CheckedText> texts);

// Amounts of money are whole dollars within this bound either way.
inline constexpr double kMaxMoneyDollars = 1e12;

// What is wrong with an amount, naming the field: outside the bound ("<field>
// must be between -1,000,000,000,000 and 1,000,000,000,000 dollars"), not
// finite ("<field> is not a number") or, when whole is asked, with a fraction
// ("<field> must be a whole number of dollars"). Nothing when it passes.
std::optional<std::string> moneyProblem(std::string_view field, double dollars, bool whole = true);

// The answer to a number that could not be read at all (1e999): "<field> is
// not a number".
std::string notANumberProblem(std::string_view field);

// The answer to a request that names a record the state does not hold, one
// deleted in another tab or never there: "<field>: no <record>; reload the
// page", the record written as `department "d-1"` or `person "f4" (Di New)
// on the roster`. Storing the edit would leave a person in no department, or
// a change the user made against a page that no longer shows the data.
std::string missingRecordProblem(std::string_view field, std::string_view record);

}  // namespace orvanta
