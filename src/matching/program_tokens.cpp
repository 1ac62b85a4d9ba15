/*
 * Cuts free text into tokens that identify a funding programme and compares sets of them. The word
 * helpers split, join, trim and replace text; the token functions combine them with regular
 * expressions and lists of generic words. Lower-casing comes before the split into ASCII runs,
 * because capitals count as separators there. The token sets are sorted, which lets the
 * comparisons walk two of them side by side. Several helpers return views into their argument, so
 * the caller must keep that text alive while using them.
 */
#include "matching/program_tokens.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>

#include "core/text.hpp"
#include "matching/pattern_matches.hpp"

namespace orvanta {

namespace {

// Words never taken as programme acronyms: agencies, sizes and grant words.
const std::set<std::string_view>& genericProgramAcronyms() {
  // Entries are compared after normalizeProgramToken, so they must be lower-case without
  // punctuation: "Co-PI" arrives as "copi".
  static const std::set<std::string_view> generic = {
      "nsf",    "nih",   "doe",      "nasa",          "darpa",   "onr",     "core",  "small",
      "medium", "large", "research", "collaborative", "project", "program", "grant", "award",
      "fy",     "rfp",   "pi",       "copi"};
  return generic;
}

// Filler words of programme names, never taken as phrase tokens.
const std::set<std::string_view>& genericProgramWords() {
  // clang-format off
  static const std::set<std::string_view> generic = {
      "a", "an", "and", "the", "for", "of", "to", "in", "on", "with", "from", "at", "by",
      "program", "programme", "funding", "opportunity", "opportunities", "solicitation",
      "request", "proposal", "proposals", "grant", "grants", "award", "awards", "cooperative",
      "agreement", "agreements", "initiative", "competition", "fiscal", "year", "fy", "national",
      "science", "foundation", "department", "division", "directorate", "office", "united",
      "states"};
  // clang-format on
  return generic;
}

// Title segments that say nothing about the programme.
bool genericTitleSegment(std::string_view segment) {
  static const std::set<std::string, std::less<>> generic = {
      "collaborativeresearch", "research", "core", "small", "medium", "large"};
  return generic.contains(normalizeProgramToken(segment));
}

const RE2& federalActivityCodeRx() {
  // Matches capitals only, so callers upper-case the text first. "K99/R00" gives two codes;
  // "FY2024" gives none, as its fourth digit leaves no word boundary after the third.
  static const RE2 re(R"(\b[A-Z]{1,3}[0-9]{2,3}\b)");
  return re;
}

const RE2& parentheticalProgramRx() {
  // The group leaves out a trailing number: "(SaTC 2.0)" yields "SaTC". "(see below)" does not
  // match, because only a number may follow the first word.
  static const RE2 re(R"(\(([A-Za-z][A-Za-z0-9.&+/-]{1,24})(?:\s+\d+(?:\.\d+)?)?\))");
  return re;
}

const RE2& acronymTokenRx() {
  static const RE2 re(R"(\b[A-Z][A-Za-z0-9]{1,14}\b)");
  return re;
}

const TextReplacer& phraseTokenReplacer() {
  static const TextReplacer replacer{{"&", " and "}, {"\u2013", " "}, {"\u2014", " "}, {"_", " "}};
  return replacer;
}

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::size_t capitalCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return c >= 'A' && c <= 'Z'; }));
}

bool readsAsInt64(std::string_view run) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
  // The whole run must be digits, so "3d" is no number. Nor is a run too large for 64 bits, which
  // from_chars reports as an error.
  return ec == std::errc{} && end == run.data() + run.size();
}

}  // namespace

// ---- Word helpers ----

std::vector<std::string_view> asciiAlnumRuns(std::string_view text) {
  std::vector<std::string_view> runs;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && isAsciiAlnum(text[i])) continue;
    if (i > start) runs.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return runs;
}

namespace {

// The step at a position: an ASCII byte is its own code point, without the
// call into the decoder that long texts would pay at every byte.
Utf8Step stepAt(std::string_view text, std::size_t i) {
  // Without the cast a byte from 0x80 up would be negative where char is signed, and would pass
  // the ASCII test.
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte < 0x80) return {byte, 1, true};
  return decodeUTF8(text, i);
}

bool isBlank(const Utf8Step& step) {
  if (step.cp < 0x80) return step.cp == ' ' || (step.cp >= 0x09 && step.cp <= 0x0D);
  return isUnicodeSpace(step.cp);
}

}  // namespace

std::vector<std::string_view> blankWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    Utf8Step step = stepAt(text, i);
    // Bytes that do not decode stay part of the word around them.
    if (step.valid && isBlank(step)) {
      if (i > start) words.push_back(text.substr(start, i - start));
      start = i + step.length;
    }
    i += step.length;
  }
  if (start < text.size()) words.push_back(text.substr(start));
  return words;
}

std::string joinWords(const std::vector<std::string_view>& words) {
  std::string joined;
  for (std::string_view word : words) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

std::string_view trimChars(std::string_view text, std::string_view chars) {
  std::size_t first = text.find_first_not_of(chars);
  // Nothing is left of a text made up only of such characters; substr would throw on npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(chars) - first + 1);
}

// Keeps the views, not copies of the text, so the pairs must refer to text that outlives the
// replacer, such as literals. A first text must not be empty: it would match everywhere and apply
// would never advance.
TextReplacer::TextReplacer(
    std::initializer_list<std::pair<std::string_view, std::string_view>> pairs)
    : pairs_(pairs) {}

std::string TextReplacer::apply(std::string_view text) const {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto hit = std::ranges::find_if(
        pairs_, [&](const auto& pair) { return text.substr(i).starts_with(pair.first); });
    if (hit == pairs_.end()) {
      out += text[i++];
    } else {
      out += hit->second;
      i += hit->first.size();
    }
  }
  return out;
}

// ---- Programme tokens ----

std::string normalizeProgramToken(std::string_view text) {
  std::string lower = toLowerUnicode(trimSpaceView(text));
  std::erase_if(lower, [](char c) { return !isAsciiAlnum(c); });
  return lower;
}

StringSet federalActivityCodes(std::string_view text) {
  std::string upper = toUpperUnicode(text);
  StringSet codes;
  for (std::string_view code : patternMatches(federalActivityCodeRx(), upper)) {
    codes.insert(normalizeProgramToken(code));
  }
  return codes;
}

StringSet programAcronyms(std::string_view text) {
  StringSet acronyms;
  auto add = [&](std::string_view candidate) {
    std::string token = normalizeProgramToken(candidate);
    if (token.size() >= 3 && token.size() <= 16 && !genericProgramAcronyms().contains(token)) {
      acronyms.insert(std::move(token));
    }
  };
  // Only the activity codes are sought in the upper-cased copy, which also finds "r01". The other
  // patterns need the case as written, because in capitals ordinary words would pass as acronyms.
  std::string upper = toUpperUnicode(text);
  for (std::string_view code : patternMatches(federalActivityCodeRx(), upper)) add(code);
  for (std::string_view name : patternMatches(parentheticalProgramRx(), text, 1)) add(name);
  for (std::string_view token : patternMatches(acronymTokenRx(), text)) {
    // Codes and bracketed names skip this test: "R01" has one capital and would fail it, and so
    // would "(Cyberlearning)".
    if (capitalCount(token) >= 2) add(token);
  }
  return acronyms;
}

std::vector<std::string_view> programPrefixSegments(std::string_view title) {
  std::vector<std::string_view> segments;
  std::size_t examined = 0;
  std::size_t start = 0;
  // Only segments followed by a ":" are examined: the last one is the title
  // proper.
  for (std::size_t colon = title.find(':'); colon != std::string_view::npos && examined < 4;
       colon = title.find(':', start), ++examined) {
    std::string_view segment = trimSpaceView(title.substr(start, colon - start));
    // Moved before the checks below, because after a continue the loop searches from start and
    // would otherwise meet the same colon again.
    start = colon + 1;
    // Skipped segments count towards the limit of four: "Collaborative Research: SaTC: Core:
    // Small: Parsers" uses all four and returns just "SaTC".
    if (segment.empty() || genericTitleSegment(segment)) continue;
    if (blankWords(segment).size() > 7) break;
    segments.push_back(segment);
  }
  return segments;
}

std::string awardProgramPrefix(std::string_view title) {
  return joinWords(programPrefixSegments(title));
}

std::string normalizeProgramWord(std::string_view word) {
  static const std::vector<std::pair<std::string_view, std::string_view>> fixedForms = {
      {"tech", "tech"},
      {"technology", "tech"},
      {"technologies", "tech"},
      {"learn", "learn"},
      {"learning", "learn"},
      {"trust", "trust"},
      {"trustworthy", "trust"},
      {"secure", "secure"},
      {"security", "secure"},
      {"cyberlearn", "cyberlearn"},
      {"cyberlearning", "cyberlearn"},
      {"foundation", "foundation"},
      {"foundations", "foundation"}};
  std::string w = toLowerUnicode(trimSpaceView(word));
  for (const auto& [form, common] : fixedForms) {
    if (w == form) return std::string(common);
  }
  // Tested before the plain "-s": "studies" becomes "study", not "studie". "wireless" keeps its
  // ending through the "ss" test below.
  if (w.size() > 5 && w.ends_with("ies")) return w.substr(0, w.size() - 3) + "y";
  if (w.size() > 5 && w.ends_with('s') && !w.ends_with("ss")) w.pop_back();
  return w;
}

StringSet programPhraseTokens(std::string_view text) {
  std::string lower = toLowerUnicode(phraseTokenReplacer().apply(text));
  StringSet tokens;
  for (std::string_view run : asciiAlnumRuns(lower)) {
    if (run.size() <= 2 || genericProgramWords().contains(run) || readsAsInt64(run)) continue;
    std::string word = normalizeProgramWord(run);
    // The filler list is consulted again because a common form can be filler when the word was
    // not: "programs" becomes "program" and is dropped.
    if (!word.empty() && !genericProgramWords().contains(word)) tokens.insert(std::move(word));
  }
  return tokens;
}

namespace {

// Walks the two sorted sets side by side and calls shared(member) for each
// member both hold, in ascending order, until it answers true.
template <class Shared>
void walkShared(const StringSet& a, const StringSet& b, Shared shared) {
  auto i = a.begin(), j = b.begin();
  while (i != a.end() && j != b.end()) {
    // Both sets are in byte order, so the smaller member cannot occur later in the other set and
    // can be passed over.
    const int order = i->compare(*j);
    if (order < 0) {
      ++i;
    } else if (order > 0) {
      ++j;
    } else {
      if (shared(*i)) return;
      ++i;
      ++j;
    }
  }
}

}  // namespace

PhraseSimilarity programPhraseSimilaritySets(const StringSet& a, const StringSet& b) {
  std::int64_t overlap = 0;
  walkShared(a, b, [&](const std::string&) {
    ++overlap;
    return false;
  });
  // Without this return an empty set would count as contained in any other, its size being equal
  // to the overlap of 0.
  if (overlap == 0) return {};
  // "Secure and Trustworthy Cyberspace" gives secure, trust and cyberspace; "Security, Privacy and
  // Trust in Cyberspace" adds privacy. The overlap is 3 and the union 3 + 4 - 3 = 4, so the
  // similarity is 0.75, with containment because the first set is wholly shared.
  auto unionSize = static_cast<std::int64_t>(a.size() + b.size()) - overlap;
  return {.Similarity = static_cast<double>(overlap) /
                        static_cast<double>(std::max<std::int64_t>(1, unionSize)),
          .Overlap = overlap,
          .Containment = overlap == static_cast<std::int64_t>(a.size()) ||
                         overlap == static_cast<std::int64_t>(b.size())};
}

PhraseSimilarity programPhraseSimilarity(std::string_view a, std::string_view b) {
  return programPhraseSimilaritySets(programPhraseTokens(a), programPhraseTokens(b));
}

std::string intersectStringSet(const StringSet& a, const StringSet& b) {
  std::string first;
  walkShared(a, b, [&](const std::string& t) {
    first = t;
    // Answering true stops the walk at the first shared member, which is the smallest.
    return true;
  });
  return first;
}

}  // namespace orvanta
