#pragma once

// The pieces of programme identity read out of free text: acronyms, activity
// codes, title prefixes before a colon and the content words of programme
// names, with the similarity of two sets of such words.

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta {

using StringSet = std::set<std::string>;

// ---- Word helpers shared by the sponsor key and the programme labels ----

// Runs of ASCII "a"-"z" and "0"-"9"; every other byte separates runs.
std::vector<std::string_view> asciiAlnumRuns(std::string_view text);
// Words of a text split at Unicode white space; no empty words.
std::vector<std::string_view> blankWords(std::string_view text);
std::string joinWords(const std::vector<std::string_view>& words);
// Removes any of the given ASCII characters at both ends.
std::string_view trimChars(std::string_view text, std::string_view chars);

// Replaces each occurrence of a pair's first text by its second in one pass
// from the left; at one position the earlier pair wins.
class TextReplacer {
 public:
  TextReplacer(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);
  std::string apply(std::string_view text) const;

 private:
  std::vector<std::pair<std::string_view, std::string_view>> pairs_;
};

// ---- Programme tokens ----

// Trimmed and lower-cased, with everything but ASCII letters and digits
// removed.
std::string normalizeProgramToken(std::string_view text);

// Federal activity codes (one to three capitals and two or three digits, such
// as R01 or K99) of the upper-cased text, normalised, without any filter.
StringSet federalActivityCodes(std::string_view text);

// Normalised programme acronyms of a text, 3 to 16 characters and not
// generic: activity codes, short names in brackets and capitalised tokens
// with at least two capitals.
StringSet programAcronyms(std::string_view text);

// The segments of a title before its last ":" that may name a programme: at
// most the first four, trimmed, without empty and generic ones ("Collaborative
// Research", "Core", ...), up to the first one of more than seven words.
std::vector<std::string_view> programPrefixSegments(std::string_view title);
// Those segments joined by single blanks, case kept.
std::string awardProgramPrefix(std::string_view title);

// A programme word in a common form: fixed forms for tech, learn, trust,
// secure, cyberlearn and foundation, plural "-ies" and "-s" removed from words
// longer than five bytes.
std::string normalizeProgramWord(std::string_view word);

// The normalised content words of a programme name: ASCII runs longer than
// two bytes that are neither filler words nor 64-bit whole numbers.
StringSet programPhraseTokens(std::string_view text);

struct PhraseSimilarity {
  double Similarity = 0;
  std::int64_t Overlap = 0;
  // One set lies wholly inside the other.
  bool Containment = false;
};
PhraseSimilarity programPhraseSimilarity(std::string_view a, std::string_view b);
PhraseSimilarity programPhraseSimilaritySets(const StringSet& a, const StringSet& b);

// The smallest member of a (in byte order) that b also holds; empty when none.
std::string intersectStringSet(const StringSet& a, const StringSet& b);

}  // namespace orvanta
