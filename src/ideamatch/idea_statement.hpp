#pragma once

// What a text states it applies for. A statement is read only in a few
// closed forms about the text itself, since a false one misleads every card
// while a missed one costs a warning:
// - the text or its authors as subject, a verb of applying in the present or
//   future, and the mechanism as what is applied for, sought or requested
//   ("We are applying for a K99/R00", "I seek support as a K99/R00
//   candidate", "Funding is requested through the K99/R00 mechanism",
//   "(applying for the K23 ... Award)", "This proposal requests a Major
//   Research Instrumentation award");
// - "this", "our", "my", "the present" or "the proposed" and the mechanism
//   with a noun of an application as the subject of a present or future
//   clause ("This K01 resubmission responds", "Our T32 renewal asks",
//   "This competing renewal of our T32 asks"), or "This is a(n) ...
//   application/proposal/resubmission";
// - a title on a line of its own that ends with its bracketed code or names
//   it with "Clinical Trial" ("... (K99/R00)", "... K12 Clinical Trial
//   Optional").
// Nothing else states anything: applications past, negated or another's,
// a code that names a kind of another noun or that a verb or conjunction
// follows, awards held, programmes studied, a bracket that abbreviates the
// words before it ("keratin 18 (K18)").
// Each sentence is read once, and every look around a word is bounded, so
// the reading is linear in the text's length.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ideamatch/idea_mechanism_words.hpp"

namespace orvanta::mechanism {

// A programme's name found in a lower-cased text: where it stands and ends.
struct NameSpan {
  Family Of;
  std::size_t At, End;
};

// Every statement of a lower-cased text (blanks collapsed) outside a title,
// in order; `names` are the programme names in it, in order. A statement's
// `At` is where its mechanism stands.
std::vector<Statement> statementsIn(std::string_view lower, std::span<const NameSpan> names);

// What a title line (lower-cased) states by its code.
std::optional<Statement> titleStatement(std::string_view lowerTitle);

// Whether a statement's mechanism stands at `at`.
bool statedAt(std::span<const Statement> statements, std::size_t at);

}  // namespace orvanta::mechanism
