#pragma once

// The words that name a funding mechanism and how a text is searched for
// them: the phrases of each mechanism family, programme names, the phrases
// of a call's title, NIH activity codes, and the words by which a sentence
// speaks of funding, of its own application or of an award held before. The
// mechanism reading (idea_mechanism.cpp) is built on them.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ideamatch/idea_mechanism.hpp"

namespace orvanta::mechanism {

using Family = ideaMatchMechanismFamily;
inline constexpr std::size_t kFamilies = 6;
inline constexpr std::array<Family, kFamilies> kFamilyOrder = {
    Family::Research,   Family::Education, Family::Infrastructure,
    Family::Commercial, Family::Career,    Family::Center};

// A phrase matches whole words of the lower-cased text; a stem also matches
// the words it begins ("investigat": "investigates", "investigation").
struct Phrase {
  // Where a phrase counts that also has another sense.
  enum class Sense {
    Any,
    // A programme's name that is also a surname, an ordinary phrase or
    // another body's acronym ("Noyce", "pathway to independence", "ERC")
    // names its programme only with a word of an application beside it ("a
    // Noyce scholarship", "the ERC program") or "NSF" before it.
    BesideApplicationWord,
    // An acronym that is also a scientific term ("IRES", an internal
    // ribosome entry site; "NRT", nicotine replacement therapy; "RTG", a
    // radioisotope thermoelectric generator) names its programme only with a
    // word of what the programme funds beside it ("an NRT traineeship", "IRES
    // Track I") or "NSF" before it: "the quitline's NRT program" and "this
    // RTG project" are the scientific term's.
    BesideFundedWord,
    // "Application" of a grant, not of a method ("with application to
    // cancer therapy", "applications in robotics").
    Applying,
  };
  std::string_view Text;
  bool Stem = false;
  Sense In = Sense::Any;
};
constexpr Phrase stem(std::string_view s) { return {s, true}; }
constexpr Phrase acronym(std::string_view s) {
  return {s, false, Phrase::Sense::BesideApplicationWord};
}
constexpr Phrase scientificAcronym(std::string_view s) {
  return {s, false, Phrase::Sense::BesideFundedWord};
}
constexpr Phrase applying(std::string_view s) { return {s, false, Phrase::Sense::Applying}; }

using Phrases = std::vector<Phrase>;

// A byte of a word: an ASCII letter or digit, or a byte of a character
// beyond ASCII.
bool wordByte(unsigned char c);

// Whether a word is shaped like an activity code: three characters ending in
// a digit ("k01", "ue5", "k18").
bool codeShaped(std::string_view word);

// Lower-cased, with each run of white space one blank, and the phrases whose
// mechanism word is the research's own topic taken out.
std::string loweredForPhrases(std::string_view text);

// A sentence that speaks of what is applied for: of funding, or of a
// fellowship or traineeship.
bool applicationSentence(std::string_view lower);

// A sentence that speaks of funding or of what a programme supports.
bool fundingSentence(std::string_view lower);

// A sentence that names an award held before, now or by others, not the one
// applied for: "building on my K01 award", "extends my K99 award", "work
// funded by ...", "during my F31 fellowship", "a former NRT trainee".
bool mentionsEarlierAward(std::string_view lower);

// One NIH activity code of a text.
struct StatedCode {
  std::string_view Code;
  Family Of;
  std::size_t At;  // where it stands in the text
  bool Enclosed;   // in parentheses or brackets
};

// The activity codes a lower-cased text uses as codes, in order: codes of
// the catalogue's closed list, in a sentence about what is applied for that
// names no award held before, and not cited with a grant's serial number.
std::vector<StatedCode> activityCodes(std::string_view lower);

// A phrase, programme name or activity code found in a text, and its family.
struct NamedPhrase {
  Family Of;
  std::string_view Text;
  bool Programme = false;  // a programme's name or an activity code
};

// The distinct phrases, programme names and activity codes of a text, in the
// order of the lists.
std::vector<NamedPhrase> namedPhrases(std::string_view lower);

ideaMatchMechanismProfile profileOf(const std::vector<NamedPhrase>& named);

// A mechanism a sentence names, and whether it states it as what its text
// applies for.
struct Naming {
  Family Of;
  bool Own = false;
};

// The mechanism a sentence names: its first activity code in brackets
// ("Small Grant Program for K01 Recipients (R03)" is an R03); else its last
// code written without them, where a title pasted without its brackets ends
// ("... for K01 Recipients R03 Clinical Trial Optional"); else the
// programme name it names first. Codes count only as codes (activityCodes),
// and nothing is named by a sentence about an award held before.
std::optional<Naming> mechanismNamedIn(std::string_view lower);

// A mechanism a text states about itself, where it stands, and the
// activity code it is stated by (empty for a programme's name).
struct Statement {
  Family Of;
  std::size_t At;
  std::string_view Code;
  // Named as the text's own thing funded, as the subject of a present clause
  // ("Our REU Site will measure"), without applying for it: the text's own
  // mechanism, but no statement of what it applies for.
  bool OwnedOnly = false;
};

// Every statement of what a lower-cased text applies for, outside a title
// (idea_statement.hpp), in order, with the things funded it names as its own.
std::vector<Statement> textStatements(std::string_view lower);

// The family of the first phrase of a title that names the thing a call
// funds when it is not research: a centre, hub, facility, fellowship,
// traineeship, dissertation grant, or capacity to broaden participation.
std::optional<Family> titleFamilyOf(std::string_view lower);

// Whether a sentence studies the people, firms, programmes or careers it
// names (measures, surveys, estimates effects on them) rather than offering
// something to them.
bool studiesWhatItNames(std::string_view lower);

// Whether a sentence studies funding rather than applying for it: it studies
// what it names, and what it names is a programme, an activity code or an
// award, grant, scholarship or fellowship that it does not present as its
// own application.
bool studiesFunding(std::string_view lower);

}  // namespace orvanta::mechanism
