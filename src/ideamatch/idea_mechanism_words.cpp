#include "ideamatch/idea_mechanism_words.hpp"

#include <algorithm>
#include <span>

#include "core/text.hpp"
#include "ideamatch/idea_mechanism_lists.hpp"

namespace orvanta::mechanism {
namespace {

// ---- words of a lower-cased text

bool wordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

bool startsWordAt(std::string_view text, std::size_t at) {
  return at == 0 || !wordByte(static_cast<unsigned char>(text[at - 1]));
}

bool endsWordAt(std::string_view text, std::size_t end) {
  return end == text.size() || !wordByte(static_cast<unsigned char>(text[end]));
}

std::size_t wordEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && wordByte(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

// The word after `end` across one blank, or before `at` across one blank.
std::string_view nextWord(std::string_view text, std::size_t end) {
  if (end + 1 >= text.size() || text[end] != ' ') return {};
  return text.substr(end + 1, wordEnd(text, end + 1) - end - 1);
}

std::string_view previousWord(std::string_view text, std::size_t at) {
  if (at < 2 || text[at - 1] != ' ') return {};
  std::size_t start = at - 1;
  while (start > 0 && wordByte(static_cast<unsigned char>(text[start - 1]))) --start;
  return text.substr(start, at - 1 - start);
}

// Whether a phrase at [at, end) stands as a programme's name: an
// application word follows it ("IRES Track", "NRT program", "Noyce
// scholarships") or "NSF" precedes it.
bool besideApplicationWord(std::string_view text, std::size_t at, std::size_t end) {
  static constexpr std::array<std::string_view, 16> kAfter = {
      "program",  "programs", "programme",   "award",       "awards",   "grant",
      "grants",   "track",    "proposal",    "project",     "projects", "traineeship",
      "trainees", "teacher",  "scholarship", "scholarships"};
  return oneOf(nextWord(text, end), kAfter) || previousWord(text, at) == "nsf";
}

// Whether "application" at [at, end) is one applied for: not "with
// application to cancer therapy", nor "applications in robotics" or "the
// application of machine learning", but "applications to this program" and
// "this application".
bool applyingSense(std::string_view text, std::size_t at, std::size_t end) {
  static constexpr std::array<std::string_view, 5> kUses = {"to", "in", "of", "for", "across"};
  static constexpr std::array<std::string_view, 10> kDeterminers = {
      "this", "these", "that", "an", "a", "each", "any", "all", "our", "its"};
  if (previousWord(text, at) == "with") return false;
  const std::string_view use = nextWord(text, end);
  if (!oneOf(use, kUses)) return true;
  return oneOf(nextWord(text, end + 1 + use.size()), kDeterminers);
}

bool phraseAt(std::string_view text, std::size_t at, const Phrase& p) {
  if (text.compare(at, p.Text.size(), p.Text) != 0) return false;
  const std::size_t end = at + p.Text.size();
  if (!p.Stem && !endsWordAt(text, end)) return false;
  switch (p.In) {
    case Phrase::Sense::Any:
      return true;
    case Phrase::Sense::BesideApplicationWord:
      return besideApplicationWord(text, at, end);
    case Phrase::Sense::Applying:
      return applyingSense(text, at, end);
  }
  return true;
}

// A set of phrases found in one pass over a text's word starts, each with a
// tag (its family, where the set holds several).
class PhraseSet {
 public:
  PhraseSet(std::initializer_list<Phrase> phrases) {
    for (const Phrase& p : phrases) add(p, 0);
  }
  explicit PhraseSet(const Phrases& phrases) {
    for (const Phrase& p : phrases) add(p, 0);
  }
  explicit PhraseSet(const std::array<Phrases, kFamilies>& lists) {
    for (std::size_t f = 0; f < kFamilies; ++f)
      for (const Phrase& p : lists[f]) add(p, f);
  }

  struct Match {
    std::size_t At, Tag;
  };

  // The phrase that stands first in the text (the earlier in the set where
  // two start together), or nothing.
  std::optional<Match> first(std::string_view lower) const {
    for (std::size_t at = 0; at < lower.size(); ++at) {
      if (!startsWordAt(lower, at)) continue;
      for (std::size_t i : byFirstByte_[static_cast<unsigned char>(lower[at])])
        if (phraseAt(lower, at, phrases_[i])) return Match{at, tags_[i]};
    }
    return std::nullopt;
  }

  bool anyIn(std::string_view lower) const { return first(lower).has_value(); }

 private:
  void add(const Phrase& p, std::size_t tag) {
    byFirstByte_[static_cast<unsigned char>(p.Text.front())].push_back(phrases_.size());
    phrases_.push_back(p);
    tags_.push_back(tag);
  }

  Phrases phrases_;
  std::vector<std::size_t> tags_;
  std::array<std::vector<std::size_t>, 256> byFirstByte_;
};

// ---- activity codes

bool asciiDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), isAsciiDigit);
}

bool asciiLetters(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool codeShaped(std::string_view word) {
  return word.size() == 3 && word[2] >= '0' && word[2] <= '9';
}

// Past the codes joined to the one ending at `end` by slashes, as a slash
// pair or list writes them ("K99/R00", "R43/R44", "K01/K08/K23").
std::size_t afterSlashedCodes(std::string_view lower, std::size_t end) {
  while (end + 1 < lower.size() && lower[end] == '/') {
    const std::size_t stop = wordEnd(lower, end + 1);
    if (!codeShaped(lower.substr(end + 1, stop - end - 1))) break;
    end = stop;
  }
  return end;
}

// Whether a grant's serial number follows the code at `end`, or the codes
// slashed to it, as a citation writes it: "(K08 HL123456)", "R25 GM-123456",
// "T32 CA 009999", "(K99/R00 HL145678)".
bool serialFollows(std::string_view lower, std::size_t end) {
  std::size_t at = afterSlashedCodes(lower, end);
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '-')) ++at;
  std::size_t stop = wordEnd(lower, at);
  const std::string_view word = lower.substr(at, stop - at);
  if (word.size() >= 7 && asciiLetters(word.substr(0, 2)) && asciiDigits(word.substr(2)))
    return true;
  if (word.size() != 2 || !asciiLetters(word)) return false;
  while (stop < lower.size() && (lower[stop] == ' ' || lower[stop] == '-')) ++stop;
  std::size_t digits = stop;
  while (digits < lower.size() && isAsciiDigit(lower[digits])) ++digits;
  return digits - stop >= 5;
}

// The stretch of text between the sentence marks around [at, end): the
// sentence of a code, also in a whole text read at once.
std::string_view sentenceAround(std::string_view lower, std::size_t at, std::size_t end) {
  const std::size_t mark = lower.find_last_of(".!?", at);
  const std::size_t start = mark == std::string_view::npos ? 0 : mark + 1;
  const std::size_t stop = std::min(lower.find_first_of(".!?", end), lower.size());
  return lower.substr(start, stop - start);
}

// The word before `at`, past articles and the agencies' names ("this NSF
// REU Site", "applying for a K08").
std::string_view wordBefore(std::string_view lower, std::size_t at) {
  static constexpr std::array<std::string_view, 6> kPassed = {"a",   "an",  "the",
                                                              "for", "nsf", "nih"};
  std::string_view before = previousWord(lower, at);
  while (oneOf(before, kPassed)) {
    at -= before.size() + 1;
    before = previousWord(lower, at);
  }
  return before;
}

// Whether "this", "our" or "my" stands before `at`: "This K99/R00
// application", "our REU Site".
bool ownedBefore(std::string_view lower, std::size_t at) {
  static constexpr std::array<std::string_view, 3> kOwn = {"this", "our", "my"};
  return oneOf(wordBefore(lower, at), kOwn);
}

// Whether a verb of applying stands before `at`: "We propose an NRT
// traineeship", "I am applying for a K08", "This proposal requests an MRI".
bool appliedFor(std::string_view lower, std::size_t at) {
  static constexpr std::array<std::string_view, 8> kVerbs = {
      "propose", "proposes", "request", "requests", "seek", "seeking", "apply", "applying"};
  return oneOf(wordBefore(lower, at), kVerbs);
}

// Whether the sentence of `at` is written like an NIH title, which names its own code.
bool nihTitleSentence(std::string_view lower, std::size_t at) {
  static const PhraseSet kWords(nihTitleWords());
  return kWords.anyIn(sentenceAround(lower, at, wordEnd(lower, at)));
}

// The words a code stands beside where it names what is applied for: "K08
// application", "K99/R00 award", "Research Training Program (T32)",
// "Audiologists (F32) program".
bool applicationNoun(std::string_view word) {
  static constexpr std::array<std::string_view, 15> kNouns = {
      "application", "applications", "award",    "awards",   "grant",
      "grants",      "program",      "programs", "proposal", "fellowship",
      "fellowships", "traineeship",  "funding",  "phase",    "mechanism"};
  return oneOf(word, kNouns);
}

// Whether the code at `at` labels what is applied for from inside its
// brackets: it heads them ("(R03)", "(Parent K99/R00 ...)", "(UE5/T32)"),
// and an application word or another bracket stands beside them ("Research
// Training Program (T32)", "(MSTP) (T32)", "Audiologists (F32) program").
// "(ICD-10 F31)" and "depression (F32), ..." are no such labels.
bool labelsInBrackets(std::string_view lower, std::size_t at) {
  const std::size_t open = lower.find_last_of("([", at);
  if (open == std::string_view::npos) return false;
  const std::string_view head = lower.substr(open + 1, at - open - 1);
  if (!head.empty() && head != "parent " && head.back() != '/') return false;
  if (open >= 2 && (lower[open - 2] == ')' || lower[open - 2] == ']')) return true;
  if (applicationNoun(previousWord(lower, open))) return true;
  const std::size_t close = lower.find_first_of(")]", at);
  return close != std::string_view::npos && applicationNoun(nextWord(lower, close + 1));
}

// Whether the code at [at, end) is used as one: after a verb of applying or
// in a sentence written like an NIH title; or else, in a sentence about what
// is applied for, after "this", "our" or "my", labelling it in brackets or
// beside an application word; never cited with a serial number nor in a sentence
// about an award held before. A token only shaped like a code ("lysine 12
// (K12)", "our K18-hACE2 mice", "depression (ICD-10 F32)") is none.
bool usedAsCode(std::string_view lower, std::size_t at, std::size_t end, bool enclosed) {
  if (serialFollows(lower, end)) return false;
  const std::string_view sentence = sentenceAround(lower, at, end);
  if (mentionsEarlierAward(sentence)) return false;
  if (appliedFor(lower, at) || nihTitleSentence(lower, at)) return true;
  if (!applicationSentence(sentence)) return false;
  if (ownedBefore(lower, at)) return true;
  return enclosed ? labelsInBrackets(lower, at)
                  : applicationNoun(nextWord(lower, afterSlashedCodes(lower, end)));
}

// ---- the phrases of a text, read in one pass

// The phrases and programme names of every family by their first byte, so
// that a text is read in one pass over its word starts.
struct IndexedPhrase {
  Phrase Of;
  std::size_t Family;  // position in kFamilyOrder
  std::size_t Slot;    // its own place among all phrases
  bool Programme;      // a programme's name
};

struct PhraseIndex {
  std::array<std::vector<IndexedPhrase>, 256> ByFirstByte;
  std::size_t Count = 0;
};

const PhraseIndex& phraseIndex() {
  static const PhraseIndex index = [] {
    PhraseIndex out;
    for (std::size_t f = 0; f < kFamilies; ++f) {
      for (const Phrases* list : {&familyPhrases()[f], &programmeNames()[f]}) {
        for (const Phrase& phrase : *list) {
          out.ByFirstByte[static_cast<unsigned char>(phrase.Text.front())].push_back(
              {phrase, f, out.Count++, list == &programmeNames()[f]});
        }
      }
    }
    return out;
  }();
  return index;
}

}  // namespace

std::string loweredForPhrases(std::string_view text) {
  std::string lower = collapseSpace(toLowerUnicode(text));
  for (std::string_view phrase : neutralPhrases()) {
    for (std::size_t at = lower.find(phrase); at != std::string::npos; at = lower.find(phrase, at))
      lower.replace(at, phrase.size(), " ");
  }
  return lower;
}

bool applicationSentence(std::string_view lower) {
  static const PhraseSet kWords(fundingWordsAnd({{"fellowship"}, {"traineeship"}}));
  return kWords.anyIn(lower);
}

// Also what a programme supports ("The Instrumentation Programmatic Area
// supports the design of novel instrumentation"), in words other than the
// mechanism's own.
bool fundingSentence(std::string_view lower) {
  static const PhraseSet kWords(fundingWordsAnd({{"supports"}}));
  return kWords.anyIn(lower);
}

bool mentionsEarlierAward(std::string_view lower) {
  static const PhraseSet kWords = {
      {"building on"},  {"builds on"}, {"build on"},     {"during my"},    {"during our"},
      {"during which"}, {"funded by"}, {"supported by"}, stem("previous"), {"earlier"},
      {"former"},       {"formerly"},  {"completed"}};
  return kWords.anyIn(lower);
}

bool ownApplication(std::string_view lower, std::size_t at) {
  return ownedBefore(lower, at) || appliedFor(lower, at) || nihTitleSentence(lower, at);
}

std::vector<StatedCode> activityCodes(std::string_view lower) {
  std::vector<StatedCode> out;
  int depth = 0;
  for (std::size_t i = 0; i < lower.size();) {
    const unsigned char c = static_cast<unsigned char>(lower[i]);
    if (!wordByte(c)) {
      if (c == '(' || c == '[') ++depth;
      if ((c == ')' || c == ']') && depth > 0) --depth;
      ++i;
      continue;
    }
    const std::size_t end = wordEnd(lower, i);
    const std::string_view word = lower.substr(i, end - i);
    if (codeShaped(word)) {
      const std::optional<Family> f = activityCodeFamily(word);
      if (f && usedAsCode(lower, i, end, depth > 0)) out.push_back({word, *f, i, depth > 0});
    }
    i = end;
  }
  return out;
}

// The phrases findPhrase finds, by one pass over the word starts.
std::vector<NamedPhrase> namedPhrases(std::string_view lower) {
  const PhraseIndex& index = phraseIndex();
  std::vector<bool> found(index.Count, false);
  std::vector<NamedPhrase> out;
  for (std::size_t at = 0; at < lower.size(); ++at) {
    if (!startsWordAt(lower, at)) continue;
    for (const IndexedPhrase& x : index.ByFirstByte[static_cast<unsigned char>(lower[at])]) {
      if (found[x.Slot] || !phraseAt(lower, at, x.Of)) continue;
      found[x.Slot] = true;
      out.push_back({kFamilyOrder[x.Family], x.Of.Text, x.Programme});
    }
  }
  std::vector<std::string_view> seen;
  for (const StatedCode& code : activityCodes(lower)) {
    if (std::find(seen.begin(), seen.end(), code.Code) != seen.end()) continue;
    seen.push_back(code.Code);
    out.push_back({code.Of, code.Code, true});
  }
  return out;
}

ideaMatchMechanismProfile profileOf(const std::vector<NamedPhrase>& named) {
  ideaMatchMechanismProfile p;
  for (const NamedPhrase& n : named) p[n.Of] += 1;
  return p;
}

std::optional<FoundPhrase> firstProgrammeName(std::string_view lower) {
  static const PhraseSet kNames(programmeNames());
  const std::optional<PhraseSet::Match> m = kNames.first(lower);
  return m ? std::optional<FoundPhrase>(FoundPhrase{kFamilyOrder[m->Tag], m->At}) : std::nullopt;
}

std::optional<Family> titleFamilyOf(std::string_view lower) {
  static const PhraseSet kPhrases(titlePhrases());
  const std::optional<PhraseSet::Match> m = kPhrases.first(lower);
  return m ? std::optional<Family>(kFamilyOrder[m->Tag]) : std::nullopt;
}

// Teachers surveyed, students followed, trainees recorded, careers as an
// outcome, firms compared.
bool studiesWhatItNames(std::string_view lower) {
  // clang-format off
  static const PhraseSet kActs = {
      stem("measur"), stem("estimat"), stem("survey"), stem("hypothes"), stem("randomiz"),
      stem("randomis"), stem("predict"), stem("quantif"), stem("longitudinal"),
      {"are characterized"}, {"is characterized"}, {"will characterize"}, {"test whether"},
      {"tests whether"}, {"testing whether"}, {"test how"}, {"tests how"},
      {"natural experiment"}, {"natural experiments"}, {"is related to"}, {"are related to"},
      {"relate"}, {"linked to"}, {"link them to"}, {"compared with"}, {"compared across"},
      {"study population"}, {"we will track"}, {"we will record"}, {"we will follow"},
      {"modeled as"}, {"modelled as"}, {"model how"}, {"examined as"}, {"as an outcome"},
      {"are the outcome"}, {"is the outcome"}, {"outcome data"}, {"effect of"}, {"effects of"},
      {"effect on"}, {"effects on"}, {"are manipulated"}, {"is manipulated"},
      {"regression discontinuity"}, stem("difference-in-difference"),
      stem("differences-in-difference"), stem("instrumental variable"), stem("econometric"),
      stem("propensity score"), stem("matched control"), stem("synthetic control")};
  // clang-format on
  return kActs.anyIn(lower);
}

// "We will evaluate the SBIR program with a regression discontinuity
// design", "estimate the effect of receiving an award near the funding
// threshold".
bool studiesFunding(std::string_view lower) {
  static const PhraseSet kFunded = {{"award"},  {"awards"},          {"grant"},
                                    {"grants"}, stem("scholarship"), stem("fellowship")};
  if (!studiesWhatItNames(lower)) return false;
  std::vector<std::size_t> named;
  if (std::optional<FoundPhrase> name = firstProgrammeName(lower)) named.push_back(name->At);
  for (const StatedCode& code : activityCodes(lower)) named.push_back(code.At);
  if (std::optional<PhraseSet::Match> word = kFunded.first(lower)) named.push_back(word->At);
  return !named.empty() && std::none_of(named.begin(), named.end(), [lower](std::size_t at) {
    return ownApplication(lower, at);
  });
}

}  // namespace orvanta::mechanism
