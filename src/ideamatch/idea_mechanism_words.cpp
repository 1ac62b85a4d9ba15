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

// Whether a verb of applying stands in the clause before `at`, a few words
// back: "We propose an NRT traineeship", "we are applying for an NRT
// traineeship", "seeking a mentored K08 award", "a candidate for a K23".
bool appliedForInClause(std::string_view lower, std::size_t at) {
  static constexpr std::array<std::string_view, 20> kVerbs = {
      "propose", "proposes",   "proposed", "proposing",    "request",   "requests", "requesting",
      "seek",    "seeks",      "seeking",  "apply",        "applies",   "applying", "submit",
      "submits", "submitting", "resubmit", "resubmitting", "candidate", "applicant"};
  for (int words = 0; words < 6; ++words) {
    const std::string_view before = previousWord(lower, at);
    if (before.empty()) return false;  // a mark ends the clause
    if (isOneOf(before, kVerbs)) return true;
    at -= before.size() + 1;
  }
  return false;
}

// Nouns of an application, which state the code or name before them about
// the text itself: "This is a K01 resubmission", "a Major Research
// Instrumentation proposal", "As an F31 applicant". Singular: "K99
// applications" are others'.
bool ownApplicationNoun(std::string_view word) {
  static constexpr std::array<std::string_view, 7> kNouns = {
      "application", "proposal", "resubmission", "renewal", "submission", "request", "applicant"};
  return isOneOf(word, kNouns);
}

// Nouns of the thing funded, which state the code or name before them where
// the text owns it or applies for it ("our REU Site", "applying for an NRT
// traineeship"), and not otherwise ("the REU program collected", "Noyce
// scholarship recipients").
bool fundedThing(std::string_view word) {
  static constexpr std::array<std::string_view, 10> kNouns = {
      "award",   "grant",     "fellowship", "traineeship", "scholarship",
      "program", "programme", "site",       "track",       "project"};
  return isOneOf(word, kNouns);
}

// Where the words after a code or name at `end` begin: past the codes
// slashed to it, its acronym in brackets and the phase it names ("K99/R00
// award", "Research Experiences for Undergraduates (REU) Site", "SBIR Phase
// II proposal").
std::size_t pastTheName(std::string_view lower, std::size_t end) {
  end = afterSlashedCodes(lower, end);
  if (end + 2 < lower.size() && lower[end] == ' ' && lower[end + 1] == '(') {
    const std::size_t close = lower.find(')', end);
    if (close != std::string_view::npos && close - end <= 12) end = close + 1;
  }
  if (nextWord(lower, end) == "phase") {
    const std::size_t number = end + 1 + std::string_view("phase").size();
    if (numberedTrack(nextWord(lower, number))) end = number + 1 + nextWord(lower, number).size();
  }
  return end;
}

// Whether a noun phrase ends at `end`: a mark or a linking word follows it,
// not another noun it names a kind of ("T34 phosphorylation", "our P30
// group", "K18-hACE2 mice", "the K01 application process").
bool phraseEndsAt(std::string_view lower, std::size_t end) {
  static constexpr std::array<std::string_view, 20> kLinks = {
      "to", "in", "for",  "on",    "at",     "with",  "from",    "that", "which", "and",
      "or", "is", "will", "would", "during", "under", "through", "as",   "of",    "by"};
  if (end >= lower.size()) return true;
  if (lower[end] == '-' || lower[end] == '/') return false;
  return lower[end] != ' ' || isOneOf(nextWord(lower, end), kLinks);
}

// Whether a noun of an application governs the code or name at `at` from
// before it: it stands just before it, past articles and owners ("renewal
// of our T32", "This A1 resubmission of our R25 course"), or a few words
// before, joined by "of", "for" or "to" ("a renewal of a 10-week summer REU
// Site", "the renewal of the existing REU site program", "an application for
// a K08", "this proposal to the NSF REU Sites program"). A word opening another clause between them
// ("This proposal asks how acylation of K18 ...") parts them.
bool applicationNounBefore(std::string_view lower, std::size_t at) {
  static constexpr std::array<std::string_view, 9> kPassed = {"a",   "an", "the",  "of", "for",
                                                              "our", "my", "this", "its"};
  static constexpr std::array<std::string_view, 11> kOpeners = {
      "how", "whether", "what", "that", "which", "to", "when", "where", "why", "who", "than"};
  if (ownApplicationNoun(wordBefore(lower, at, kPassed))) return true;
  for (int words = 0; words < 6; ++words) {
    const std::string_view before = tokenBefore(lower, at);
    if (before.empty()) return false;
    at -= before.size() + 1;
    const bool joins = before == "of" || before == "for" || before == "to";
    if (joins && ownApplicationNoun(previousWord(lower, at))) return true;
    if (isOneOf(before, kOpeners)) return false;
  }
  return false;
}

// Whether the code or programme name at [at, end) is stated as what the text
// applies for: beside a noun of an application, after one ("This K01
// resubmission", "a Major Research Instrumentation proposal to acquire",
// "renewal of our T32"), or owned or applied for as the thing funded ("our
// REU Site will", "applying for a K08 to study", "a candidate for a K23
// award"). A code or name that names a kind of another noun (a residue, a
// mark, a strain, a cohort) or is the subject of another verb is no
// statement.
bool statedAt(std::string_view lower, std::size_t at, std::size_t end) {
  if (applicationNounBefore(lower, at)) return true;
  const std::size_t past = pastTheName(lower, end);
  if (past < lower.size() && (lower[past] == '-' || lower[past] == '/')) return false;
  // The noun may follow a word naming the kind of thing: "P30 center
  // application", "REU summer program".
  std::size_t nounAt = past;
  for (int words = 0; words < 2; ++words) {
    const std::string_view noun = nextWord(lower, nounAt);
    const std::size_t nounEnd = nounAt + 1 + noun.size();
    if (ownApplicationNoun(noun))
      return phraseEndsAt(lower, nounEnd) || ownedBefore(lower, at) ||
             appliedForInClause(lower, at);
    if (fundedThing(noun)) return ownedBefore(lower, at) || appliedForInClause(lower, at);
    if (noun.empty()) break;
    nounAt = nounEnd;
  }
  return (ownedBefore(lower, at) || appliedForInClause(lower, at)) && phraseEndsAt(lower, past);
}

// Whether the sentence of `at` is written like an NIH title, which names its
// own code: "(R21 Clinical Trial Not Allowed)", "... K12 Clinical Trial
// Optional".
bool nihTitleSentence(std::string_view lower, std::size_t at) {
  static const PhraseSet kWords(nihTitleWords());
  return kWords.anyIn(sentenceAround(lower, at, wordEnd(lower, at)));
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

// Whether the code at `at` heads its brackets, past "Parent" and the codes
// slashed before it: "(R03)", "(Parent K99/R00 ...)", "(UE5/T32)", not
// "(ICD-10 F31)".
bool headsItsBrackets(std::string_view lower, std::size_t at) {
  const std::size_t open = lower.find_last_of("([", at);
  if (open == std::string_view::npos) return false;
  const std::string_view head = lower.substr(open + 1, at - open - 1);
  return head.empty() || head == "parent " || head.back() == '/';
}

// Whether the code at `at` labels what is applied for from inside its
// brackets: it heads them ("(R03)", "(Parent K99/R00 ...)", "(UE5/T32)"),
// and an application word or a bracket of one stands beside them ("Research
// Training Program (T32)", "(MSTP) (T32)", "Audiologists (F32) program").
// "(ICD-10 F31)" and "depression (F32), ..." are no such labels.
bool labelsInBrackets(std::string_view lower, std::size_t at) {
  if (!headsItsBrackets(lower, at)) return false;
  const std::size_t open = lower.find_last_of("([", at);
  if (afterALabelledBracket(lower, open)) return true;
  if (applicationWord(previousWord(lower, open))) return true;
  const std::size_t close = lower.find_first_of(")]", at);
  return close != std::string_view::npos && applicationWord(nextWord(lower, close + 1));
}

// Whether the code at [at, end) is used as one: stated as what is applied
// for, written as an NIH title writes its own ("Parent T32", "... K12
// Clinical Trial Optional"), or, in a sentence about what is applied for,
// labelling it in brackets or beside an application word; never cited with
// a serial number nor in a sentence about an award held before. A token only
// shaped like a code ("lysine 12 (K12)", "our K18-hACE2 mice", "depression
// (ICD-10 F32)", "We propose T34 phosphorylation") is none.
bool usedAsCode(std::string_view lower, std::size_t at, std::size_t end, bool enclosed) {
  if (serialFollows(lower, end)) return false;
  const std::string_view sentence = sentenceAround(lower, at, end);
  if (mentionsEarlierAward(sentence)) return false;
  if (previousWord(lower, at) == "parent" || nihTitleSentence(lower, at)) return true;
  if (statedAt(lower, at, end)) return true;
  if (!applicationSentence(sentence)) return false;
  return enclosed ? labelsInBrackets(lower, at)
                  : applicationWord(nextWord(lower, afterSlashedCodes(lower, end)));
}

// Whether the closing bracket after `at` ends the title, past any brackets
// after it: "Pathway to Independence in Cardiac Imaging (K99/R00)".
bool closesTheTitle(std::string_view title, std::size_t at) {
  std::size_t close = title.find_first_of(")]", at);
  if (close == std::string_view::npos) return false;
  for (std::size_t i = close + 1; i < title.size(); ++i) {
    const char c = title[i];
    if (c == '(' || c == '[') {
      close = title.find_first_of(")]", i);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c != ' ' && c != '.' && c != ':' && c != ';') {
      return false;
    }
  }
  return true;
}

// Whether the title opens with the code or name at [at, end) and a colon
// after at most three more words, as awards name their programme ("REU
// Site: ...", "IRES Track I: ...", "SBIR Phase I: ...", "CC* Campus Compute:
// ...").
bool opensTheTitle(std::string_view title, std::size_t at, std::size_t end) {
  if (at != 0 && !(at == 4 && title.starts_with("nsf "))) return false;
  const std::size_t colon = title.find(':', end);
  if (colon == std::string_view::npos) return false;
  const std::string_view between = title.substr(end, colon - end);
  return between.find_first_of(",.;()") == std::string_view::npos &&
         std::count(between.begin(), between.end(), ' ') <= 3;
}

// The codes of the closed list in a lower-cased text, each with whether it
// stands in brackets, those cited with a serial number or in a sentence about
// an award held before left out.
struct CodeToken {
  std::string_view Code;
  Family Of;
  std::size_t At, End;
  bool Enclosed;
};

std::vector<CodeToken> codeTokens(std::string_view lower) {
  std::vector<CodeToken> out;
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
      if (const std::optional<Family> f = activityCodeFamily(word))
        out.push_back({word, *f, i, end, depth > 0});
    }
    i = end;
  }
  return out;
}

// The code a title labels itself with: the first in brackets that is used as
// a code or closes the title, else the last written without them in a title
// written like an NIH title ("... for K01 Recipients R03 Clinical Trial
// Optional").
std::optional<Statement> titleCode(std::string_view title, const std::vector<CodeToken>& codes) {
  std::optional<Statement> bare;
  for (const CodeToken& c : codes) {
    if (serialFollows(title, c.End)) continue;
    const bool closes = headsItsBrackets(title, c.At) && closesTheTitle(title, c.At);
    if (c.Enclosed && (closes || usedAsCode(title, c.At, c.End, true)))
      return Statement{c.Of, c.At, c.Code};
    if (!c.Enclosed && nihTitleSentence(title, c.At)) bare = Statement{c.Of, c.At, c.Code};
  }
  return bare;
}

// The programme name that stands first in a text, its family and where it
// stands and ends.
struct FoundPhrase {
  Family Of;
  std::size_t At, End;
};

std::optional<FoundPhrase> firstProgrammeName(std::string_view lower) {
  static const PhraseSet kNames(programmeNames());
  const std::vector<PhraseSet::Found> all = kNames.all(lower);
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
      {"building on"},  {"builds on"},  {"build on"},     {"during my"},     {"during our"},
      {"during which"}, {"funded by"},  {"supported by"}, stem("previous"),  {"earlier"},
      {"former"},       {"formerly"},   {"completed"},    {"extends my"},    {"extends our"},
      {"extend my"},    {"extend our"}, {"extending my"}, {"extending our"}, {"my current"},
      {"our current"},  {"my ongoing"}, {"our ongoing"}};
  return kWords.anyIn(lower);
}

std::vector<StatedCode> activityCodes(std::string_view lower) {
  std::vector<StatedCode> out;
  for (const CodeToken& c : codeTokens(lower))
    if (usedAsCode(lower, c.At, c.End, c.Enclosed)) out.push_back({c.Code, c.Of, c.At, c.Enclosed});
  return out;
}

std::optional<Naming> mechanismNamedIn(std::string_view lower) {
  if (mentionsEarlierAward(lower)) return std::nullopt;
  const auto named = [lower](Family f, std::size_t at, std::size_t end) {
    return Naming{f, statedAt(lower, at, end) || nihTitleSentence(lower, at)};
  };
  const std::vector<StatedCode> codes = activityCodes(lower);
  for (const StatedCode& code : codes)
    if (code.Enclosed) return named(code.Of, code.At, code.At + code.Code.size());
  if (!codes.empty()) {
    const StatedCode& last = codes.back();
    return named(last.Of, last.At, last.At + last.Code.size());
  }
  if (std::optional<FoundPhrase> name = firstProgrammeName(lower))
    return named(name->Of, name->At, name->End);
  return std::nullopt;
}

std::optional<Statement> statementIn(std::string_view lower, bool title) {
  static const PhraseSet kNames(programmeNames());
  const std::vector<CodeToken> codes = codeTokens(lower);
  if (title && !mentionsEarlierAward(lower)) {
    if (std::optional<Statement> own = titleCode(lower, codes)) return own;
  }
  std::optional<Statement> first;
  const auto consider = [&](Family f, std::size_t at, std::size_t end, std::string_view code) {
    if (first && first->At <= at) return;
    if (mentionsEarlierAward(sentenceAround(lower, at, end))) return;
    if (statedAt(lower, at, end) || (title && opensTheTitle(lower, at, end)))
      first = Statement{f, at, code};
  };
  for (const CodeToken& c : codes)
    if (!serialFollows(lower, c.End)) consider(c.Of, c.At, c.End, c.Code);
  for (const PhraseSet::Found& name : kNames.all(lower))
    consider(kFamilyOrder[name.Tag], name.At, name.End, {});
  return first;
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
  bool named = false;
  if (std::optional<FoundPhrase> name = firstProgrammeName(lower)) {
    if (statedAt(lower, name->At, name->End)) return false;
    named = true;
  }
  for (const StatedCode& code : activityCodes(lower)) {
    if (statedAt(lower, code.At, code.At + code.Code.size())) return false;
    named = true;
  }
  if (std::optional<PhraseSet::Match> word = kFunded.first(lower)) {
    if (ownedBefore(lower, word->At)) return false;
    named = true;
  }
  return named;
}

}  // namespace orvanta::mechanism
