#include "ideamatch/idea_mechanism_words.hpp"

#include <algorithm>
#include <span>

#include "core/text.hpp"
#include "ideamatch/idea_mechanism_lists.hpp"
#include "ideamatch/idea_statement.hpp"

namespace orvanta::mechanism {

bool wordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

bool codeShaped(std::string_view word) {
  return word.size() == 3 && word[2] >= '0' && word[2] <= '9';
}

namespace {

// ---- words of a lower-cased text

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

// Whether a track is numbered as a programme numbers its tracks ("IRES
// Track I", "Noyce Track 3"), not a track of a genome browser.
bool numberedTrack(std::string_view number) {
  static constexpr std::array<std::string_view, 8> kNumbers = {"i", "ii", "iii", "iv",
                                                               "1", "2",  "3",   "4"};
  return isOneOf(number, kNumbers);
}

// Whether a phrase at [at, end) stands as a programme's name: "NSF" precedes
// it, or a word of an application follows it: of what the programme funds
// ("NRT traineeship", "IRES Track I", "Noyce scholarships", "Pathway to
// Independence Award"), and with `programWords` also "program" or "project"
// ("the ERC program").
bool besideApplicationWord(std::string_view text, std::size_t at, std::size_t end,
                           bool programWords) {
  static constexpr std::array<std::string_view, 17> kFunded = {
      "award",   "awards",   "grant",   "grants",      "proposal",    "application",
      "trainee", "trainees", "teacher", "teachers",    "traineeship", "traineeships",
      "scholar", "scholars", "fellows", "scholarship", "scholarships"};
  static constexpr std::array<std::string_view, 5> kProgram = {"program", "programs", "programme",
                                                               "project", "projects"};
  if (previousWord(text, at) == "nsf") return true;
  const std::string_view next = nextWord(text, end);
  if (next == "track") return numberedTrack(nextWord(text, end + 1 + next.size()));
  return isOneOf(next, kFunded) || (programWords && isOneOf(next, kProgram));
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
  if (!isOneOf(use, kUses)) return true;
  return isOneOf(nextWord(text, end + 1 + use.size()), kDeterminers);
}

bool phraseAt(std::string_view text, std::size_t at, const Phrase& p) {
  if (text.compare(at, p.Text.size(), p.Text) != 0) return false;
  const std::size_t end = at + p.Text.size();
  if (!p.Stem && !endsWordAt(text, end)) return false;
  switch (p.In) {
    case Phrase::Sense::Any:
      return true;
    case Phrase::Sense::BesideApplicationWord:
      return besideApplicationWord(text, at, end, true);
    case Phrase::Sense::BesideFundedWord:
      return besideApplicationWord(text, at, end, false);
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

  // Every phrase of the set in the text, in the order they stand, with
  // where each ends.
  struct Found {
    std::size_t At, End, Tag;
  };
  std::vector<Found> all(std::string_view lower) const {
    std::vector<Found> out;
    for (std::size_t at = 0; at < lower.size(); ++at) {
      if (!startsWordAt(lower, at)) continue;
      for (std::size_t i : byFirstByte_[static_cast<unsigned char>(lower[at])]) {
        const Phrase& p = phrases_[i];
        if (!phraseAt(lower, at, p)) continue;
        const std::size_t end = at + p.Text.size();
        out.push_back({at, p.Stem ? wordEnd(lower, end) : end, tags_[i]});
      }
    }
    return out;
  }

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

// ---- what a text states it applies for

// The word before `at`, past the words `passed` ("this NSF REU Site",
// "applying for a K08").
std::string_view wordBefore(std::string_view lower, std::size_t at,
                            std::span<const std::string_view> passed) {
  std::string_view before = previousWord(lower, at);
  while (isOneOf(before, passed)) {
    at -= before.size() + 1;
    before = previousWord(lower, at);
  }
  return before;
}

constexpr std::array<std::string_view, 6> kArticlesAndAgencies = {"a",   "an",  "the",
                                                                  "for", "nsf", "nih"};

// The blank-separated token before `at` ("10-week"), or nothing where a mark
// of a clause ends it or the text starts.
std::string_view tokenBefore(std::string_view lower, std::size_t at) {
  if (at < 2 || lower[at - 1] != ' ') return {};
  const std::size_t blank = lower.rfind(' ', at - 2);
  const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
  const std::string_view token = lower.substr(start, at - 1 - start);
  return token.find_first_of(",;:.!?()[]") == std::string_view::npos ? token : std::string_view();
}

// Whether a token is activity codes alone, slashed together ("k99/r00").
bool codesToken(std::string_view token) {
  std::size_t start = 0;
  while (start <= token.size()) {
    const std::size_t slash = std::min(token.find('/', start), token.size());
    if (!codeShaped(token.substr(start, slash - start))) return false;
    start = slash + 1;
  }
  return true;
}

// Whether "this", "our" or "my" stands before `at`, past articles, agencies
// and the codes of the programme named: "This K99/R00 application", "our REU
// Site", "This K99/R00 Pathway to Independence application".
bool ownedBefore(std::string_view lower, std::size_t at) {
  static constexpr std::array<std::string_view, 3> kOwn = {"this", "our", "my"};
  for (std::string_view token = tokenBefore(lower, at); codesToken(token);
       token = tokenBefore(lower, at))
    at -= token.size() + 1;
  return isOneOf(wordBefore(lower, at, kArticlesAndAgencies), kOwn);
}

// Whether a sentence is written like an NIH title, which names its own
// code: "(R21 Clinical Trial Not Allowed)", "... K12 Clinical Trial
// Optional".
bool nihTitleSentence(std::string_view sentence) {
  static const PhraseSet kWords(nihTitleWords());
  return kWords.anyIn(sentence);
}

// The words a code stands beside where it names what is applied for: "K08
// application", "K99/R00 award", "Research Training Program (T32)",
// "Audiologists (F32) program".
bool applicationWord(std::string_view word) {
  static constexpr std::array<std::string_view, 15> kNouns = {
      "application", "applications", "award",    "awards",   "grant",
      "grants",      "program",      "programs", "proposal", "fellowship",
      "fellowships", "traineeship",  "funding",  "phase",    "mechanism"};
  return isOneOf(word, kNouns);
}

// Whether the bracket opening at `open` follows a bracket that an
// application word stands before: "Medical Scientist Training Program
// (MSTP) (T32)", not "recurrent depression (rMDD) (F33)".
bool afterALabelledBracket(std::string_view lower, std::size_t open) {
  if (open < 2 || (lower[open - 2] != ')' && lower[open - 2] != ']')) return false;
  const std::size_t before = lower.find_last_of("([", open - 2);
  return before != std::string_view::npos && applicationWord(previousWord(lower, before));
}

// Whether the code at `at` heads the brackets opening at `open`, past
// "Parent" and the codes slashed before it: "(R03)", "(Parent K99/R00 ...)",
// "(UE5/T32)", not "(ICD-10 F31)".
bool headsItsBrackets(std::string_view lower, std::size_t open, std::size_t at) {
  const std::string_view head = lower.substr(open + 1, at - open - 1);
  return head.empty() || head == "parent " || head.back() == '/';
}

// Whether the code at `at` labels what is applied for from inside the
// brackets opening at `open`: it heads them ("(R03)", "(Parent K99/R00
// ...)", "(UE5/T32)"), and an application word or a bracket of one stands
// beside them ("Research Training Program (T32)", "(MSTP) (T32)",
// "Audiologists (F32) program"). "(ICD-10 F31)" and "depression (F32), ..."
// are no such labels.
bool labelsInBrackets(std::string_view lower, std::size_t open, std::size_t at) {
  if (!headsItsBrackets(lower, open, at)) return false;
  if (afterALabelledBracket(lower, open)) return true;
  if (applicationWord(previousWord(lower, open))) return true;
  const std::size_t close = lower.find_first_of(")]", at);
  return close != std::string_view::npos && applicationWord(nextWord(lower, close + 1));
}

// The codes of the closed list in a lower-cased text, each with the bracket
// it stands in and whether a slash joins it to the code before it
// ("K99/R00"), in which case it is used as that one is.
struct CodeToken {
  std::string_view Code;
  Family Of;
  std::size_t At, End;
  std::size_t Open;  // the innermost bracket open around it, or npos
  bool Slashed;
};

std::vector<CodeToken> codeTokens(std::string_view lower) {
  std::vector<CodeToken> out;
  std::vector<std::size_t> opens;
  for (std::size_t i = 0; i < lower.size();) {
    const unsigned char c = static_cast<unsigned char>(lower[i]);
    if (!wordByte(c)) {
      if (c == '(' || c == '[') opens.push_back(i);
      if ((c == ')' || c == ']') && !opens.empty()) opens.pop_back();
      ++i;
      continue;
    }
    const std::size_t end = wordEnd(lower, i);
    const std::string_view word = lower.substr(i, end - i);
    if (codeShaped(word)) {
      if (const std::optional<Family> f = activityCodeFamily(word)) {
        const bool slashed = !out.empty() && out.back().End + 1 == i && lower[i - 1] == '/';
        out.push_back(
            {word, *f, i, end, opens.empty() ? std::string_view::npos : opens.back(), slashed});
      }
    }
    i = end;
  }
  return out;
}

// The sentences of a text's codes, in order, and what each says of its
// codes, worked out once per sentence: codes come in order, so the text is
// walked once.
class SentenceOfCodes {
 public:
  explicit SentenceOfCodes(std::string_view lower) : lower_(lower) {}

  // Moves to the sentence holding `at`.
  void moveTo(std::size_t at) {
    if (known_ && at < stop_) return;
    while (!known_ || stop_ < at) {
      start_ = known_ ? stop_ + 1 : 0;
      stop_ = std::min(lower_.find_first_of(".!?", start_), lower_.size());
      known_ = true;
    }
    const std::string_view s = lower_.substr(start_, stop_ - start_);
    earlierAward_ = mentionsEarlierAward(s);
    nihTitle_ = nihTitleSentence(s);
    application_ = applicationSentence(s);
  }

  bool earlierAward() const { return earlierAward_; }
  bool nihTitle() const { return nihTitle_; }
  bool application() const { return application_; }

 private:
  std::string_view lower_;
  std::size_t start_ = 0, stop_ = 0;
  bool known_ = false, earlierAward_ = false, nihTitle_ = false, application_ = false;
};

// Whether the code is used as one: stated as what is applied for, written
// as an NIH title writes its own ("Parent T32", "... K12 Clinical Trial
// Optional"), or, in a sentence about what is applied for, labelling it in
// brackets or beside an application word; never cited with a serial number
// nor in a sentence about an award held before. A token only shaped like a
// code ("lysine 12 (K12)", "our K18-hACE2 mice", "depression (ICD-10 F32)",
// "We propose T34 phosphorylation") is none.
bool usedAsCode(std::string_view lower, const CodeToken& c, const SentenceOfCodes& sentence,
                std::span<const Statement> statements) {
  if (serialFollows(lower, c.End) || sentence.earlierAward()) return false;
  if (previousWord(lower, c.At) == "parent" || sentence.nihTitle()) return true;
  if (statedAt(statements, c.At)) return true;
  if (!sentence.application()) return false;
  return c.Open != std::string_view::npos
             ? labelsInBrackets(lower, c.Open, c.At)
             : applicationWord(nextWord(lower, afterSlashedCodes(lower, c.End)));
}

// The codes of a text used as codes, given its statements.
std::vector<StatedCode> codesUsed(std::string_view lower, std::span<const Statement> statements) {
  std::vector<StatedCode> out;
  SentenceOfCodes sentence(lower);
  bool used = false;
  for (const CodeToken& c : codeTokens(lower)) {
    if (!c.Slashed) {
      sentence.moveTo(c.At);
      used = usedAsCode(lower, c, sentence, statements);
    }
    if (used) out.push_back({c.Code, c.Of, c.At, c.Open != std::string_view::npos});
  }
  return out;
}

// The programme name that stands first in a text, its family and where it
// stands and ends.
struct FoundPhrase {
  Family Of;
  std::size_t At, End;
};

const PhraseSet& programmeNameSet() {
  static const PhraseSet names(programmeNames());
  return names;
}

// Whether a programme's name at [at, end) names the programme itself, not
// the people, records or applications a sentence studies or speaks of:
// "every REU site", "NRT trainees", "Noyce scholarship recipients", "GRFP
// applicant records", "students who apply for a GRFP fellowship".
bool namesTheProgramme(std::string_view lower, std::size_t at, std::size_t end) {
  static constexpr std::array<std::string_view, 12> kFunded = {
      "scholarship", "scholarships", "fellowship", "fellowships", "program", "programs",
      "award",       "awards",       "site",       "grant",       "grants",  "traineeship"};
  static constexpr std::array<std::string_view, 18> kPeopleAndRecords = {
      "recipients", "recipient",    "applicants", "applicant", "applications", "alumni",
      "trainees",   "participants", "records",    "awardees",  "fellows",      "scholars",
      "students",   "data",         "abstracts",  "outcomes",  "sites",        "proposals"};
  static constexpr std::array<std::string_view, 7> kEvery = {"every", "each",  "all",     "former",
                                                             "past",  "prior", "previous"};
  static constexpr std::array<std::string_view, 3> kAnother = {"who", "whose", "which"};
  std::string_view next = nextWord(lower, end);
  for (int words = 0; words < 2 && isOneOf(next, kFunded); ++words) {
    end += 1 + next.size();
    next = nextWord(lower, end);
  }
  if (isOneOf(next, kPeopleAndRecords)) return false;
  // A fellowship or award one holds: "in my postdoctoral fellowship", "the
  // work of my career development award".
  static constexpr std::array<std::string_view, 3> kHolders = {"my", "his", "her"};
  static constexpr std::array<std::string_view, 6> kHeldIn = {"in", "during", "from",
                                                              "of", "after",  "since"};
  const std::string_view holder = previousWord(lower, at);
  if (isOneOf(holder, kHolders) && isOneOf(previousWord(lower, at - holder.size() - 1), kHeldIn))
    return false;
  for (int words = 0; words < 5; ++words) {
    const std::string_view before = previousWord(lower, at);
    if (before.empty()) break;
    if ((words == 0 && isOneOf(before, kEvery)) || isOneOf(before, kAnother)) return false;
    at -= before.size() + 1;
  }
  return true;
}

std::optional<FoundPhrase> firstProgrammeName(std::string_view lower) {
  const std::vector<PhraseSet::Found> all = programmeNameSet().all(lower);
  if (all.empty()) return std::nullopt;
  return FoundPhrase{kFamilyOrder[all.front().Tag], all.front().At, all.front().End};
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

// Each phrase is replaced in one pass that writes a new text: replacing in
// place moves the rest of the text at every match.
std::string loweredForPhrases(std::string_view text) {
  std::string lower = collapseSpace(toLowerUnicode(text));
  std::string replaced;
  for (std::string_view phrase : neutralPhrases()) {
    std::size_t at = lower.find(phrase);
    if (at == std::string::npos) continue;
    replaced.clear();
    std::size_t from = 0;
    for (; at != std::string::npos; at = lower.find(phrase, from)) {
      replaced.append(lower, from, at - from).push_back(' ');
      from = at + phrase.size();
    }
    replaced.append(lower, from);
    lower.swap(replaced);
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
      {"building on"},  {"builds on"},  {"build on"},     {"during my"},     {"during our"},
      {"during which"}, {"funded by"},  {"supported by"}, stem("previous"),  {"earlier"},
      {"former"},       {"formerly"},   {"completed"},    {"extends my"},    {"extends our"},
      {"extend my"},    {"extend our"}, {"extending my"}, {"extending our"}, {"my current"},
      {"our current"},  {"my ongoing"}, {"our ongoing"}};
  return kWords.anyIn(lower);
}

std::vector<Statement> textStatements(std::string_view lower) {
  std::vector<NameSpan> names;
  for (const PhraseSet::Found& name : programmeNameSet().all(lower))
    names.push_back({kFamilyOrder[name.Tag], name.At, name.End});
  return statementsIn(lower, names);
}

std::vector<StatedCode> activityCodes(std::string_view lower) {
  return codesUsed(lower, textStatements(lower));
}

std::optional<Naming> mechanismNamedIn(std::string_view lower) {
  if (mentionsEarlierAward(lower)) return std::nullopt;
  const std::vector<Statement> statements = textStatements(lower);
  const bool nihTitle = nihTitleSentence(lower);
  const auto named = [&](Family f, std::size_t at) {
    return Naming{f, statedAt(statements, at) || nihTitle};
  };
  // A code beside an application word only ("my K99 application was not
  // funded") counts as a phrase but names nothing.
  std::vector<StatedCode> codes = codesUsed(lower, statements);
  std::erase_if(codes, [&](const StatedCode& c) {
    return !c.Enclosed && !nihTitle && !statedAt(statements, c.At) &&
           previousWord(lower, c.At) != "parent";
  });
  for (const StatedCode& code : codes)
    if (code.Enclosed) return named(code.Of, code.At);
  if (!codes.empty()) return named(codes.back().Of, codes.back().At);
  for (const PhraseSet::Found& name : programmeNameSet().all(lower))
    if (namesTheProgramme(lower, name.At, name.End)) return named(kFamilyOrder[name.Tag], name.At);
  return std::nullopt;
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
  const std::vector<Statement> statements = textStatements(lower);
  bool named = false;
  if (std::optional<FoundPhrase> name = firstProgrammeName(lower)) {
    if (statedAt(statements, name->At)) return false;
    named = true;
  }
  for (const StatedCode& code : codesUsed(lower, statements)) {
    if (statedAt(statements, code.At)) return false;
    named = true;
  }
  if (std::optional<PhraseSet::Match> word = kFunded.first(lower)) {
    if (ownedBefore(lower, word->At)) return false;
    named = true;
  }
  return named;
}

}  // namespace orvanta::mechanism
