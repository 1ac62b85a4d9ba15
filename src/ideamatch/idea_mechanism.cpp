#include "ideamatch/idea_mechanism.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/text.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/idea_sentences.hpp"

namespace orvanta {
namespace {

using Family = ideaMatchMechanismFamily;
constexpr std::size_t kFamilies = 6;
constexpr std::array<Family, kFamilies> kFamilyOrder = {Family::Research,       Family::Education,
                                                        Family::Infrastructure, Family::Commercial,
                                                        Family::Career,         Family::Center};

double ideaMatchMechanismProfile::*countOf(Family f) {
  using P = ideaMatchMechanismProfile;
  static constexpr std::array<double P::*, kFamilies> kCounts = {
      &P::Research, &P::Education, &P::Infrastructure, &P::Commercial, &P::Career, &P::Center};
  return kCounts[static_cast<std::size_t>(f)];
}

// A phrase matches whole words of the lower-cased text; a stem also matches
// the words it begins ("investigat": "investigates", "investigation").
struct Phrase {
  std::string_view Text;
  bool Stem = false;
  // An acronym that is also a scientific term ("IRES", an internal ribosome
  // entry site; "NRT", nicotine replacement therapy) names its programme
  // only with a word of an application beside it ("an NRT program").
  bool Beside = false;
};
constexpr Phrase stem(std::string_view s) { return {s, true}; }
constexpr Phrase acronym(std::string_view s) { return {s, false, true}; }

using Phrases = std::vector<Phrase>;

// The phrases that speak for each family, in family order.
// clang-format off
const std::array<Phrases, kFamilies>& familyPhrases() {
  static const std::array<Phrases, kFamilies> phrases = {{
      {stem("research"), stem("investigat"), stem("hypothes"), {"fundamental"}, {"scientific"},
       stem("develop method"), stem("new method"), stem("algorithm"), stem("experiment"),
       {"theory"}, {"theories"}, {"theoretical"}, stem("discover"), {"knowledge"}},
      {stem("educat"), {"training"}, stem("curricul"), {"workforce"}, stem("student"),
       stem("teacher"), {"teaching"}, stem("fellowship"), stem("scholarship"),
       {"broadening participation"}, {"outreach"}, stem("undergraduate"),
       stem("research experience"), stem("mentor"), stem("learner"), {"informal learning"},
       {"informal stem learning"}, {"stem learning"}, stem("museum"), {"k-12"},
       stem("classroom"), stem("pedagog")},
      {{"infrastructure"}, {"instrumentation"}, {"equipment"}, {"facility"}, {"facilities"},
       {"instrument acquisition"}, {"equipment acquisition"}, {"acquisition of a"},
       {"acquisition of an"}, stem("renovation"), stem("cyberinfrastructure"),
       stem("shared resource"), stem("core facilit"), stem("shared instrument"),
       {"instrument development"}, {"new instrument"}, {"novel instrument"},
       stem("instrument capable")},
      {stem("commercial"), stem("small business"), stem("startup"), stem("start-up"),
       {"technology transfer"}, {"phase i sbir"}, {"phase ii sbir"}, stem("sbir phase"),
       {"to market"}, stem("market opportunit"), {"customer discovery"}},
      {{"career development"}, {"early career"}, {"early-career"}, stem("young investigator"),
       stem("fellowship"), {"postdoctoral"}, {"postdoc"}, {"postdocs"},
       stem("doctoral student"), stem("trainee")},
      {stem("research center"), stem("research centre"), {"center of excellence"},
       stem("coordinating center"), stem("resource center"), stem("core center"),
       {"centers program"}, {"consortium"}, {"consortia"}, {"hub"}, {"hubs"},
       stem("multi-institution"), stem("research institute")},
  }};
  return phrases;
}

// Programme names, which state a mechanism outright in a text's opening and
// count as its phrases anywhere.
const std::array<Phrases, kFamilies>& programmeNames() {
  static const std::array<Phrases, kFamilies> names = {{
      {},
      {stem("research experiences for undergraduate"),
       stem("research experience for undergraduate"), {"reu"}, stem("reu site"),
       stem("research experiences for teacher"), stem("research training group"), acronym("rtg"),
       stem("research traineeship"), acronym("nrt"), acronym("ires"),
       {"international research experiences for students"}, {"s-stem"}, {"noyce"},
       {"scholarships in stem"}, {"cybercorps"}, stem("research education program"),
       {"cybertraining"}, {"training-based workforce development"}},
      {{"major research instrumentation"}, {"cc*"}, {"campus cyberinfrastructure"},
       stem("shared instrumentation grant"), stem("instrumentation grant")},
      {{"sbir"}, {"sttr"}, {"small business innovation research"},
       {"small business technology transfer"}, {"partnerships for innovation"}, acronym("pfi"),
       {"i-corps"}, {"innovation corps"}},
      {stem("postdoctoral research fellowship"), stem("postdoctoral fellowship"),
       stem("graduate research fellowship"), stem("graduate fellowship"), {"grfp"},
       {"pathway to independence"}, stem("career development award"),
       stem("career transition award"), stem("predoctoral fellowship"),
       stem("individual fellowship")},
      {stem("engineering research center"), acronym("erc"), acronym("ercs"),
       stem("science and technology center"), stem("ai institute"), {"research institutes"},
       {"centers of excellence"}, {"research centers"}, {"global centers"},
       stem("materials research science and engineering center")},
  }};
  return names;
}
// clang-format on

// Phrases whose mechanism word is a technique or the research's own topic,
// setting or data, never a programme: training as a computing technique or
// as an intervention in people and animals, learners of a second language
// as subjects, museum specimens as data, teaching hospitals as a setting,
// educational attainment as a variable.
// Longer phrases first, so that none is left half taken.
// clang-format off
constexpr std::array<std::string_view, 38> kNeutralPhrases = {
    "training data",            "training set",
    "model training",           "training the model",
    "training times",           "training time",
    "training examples",        "training loss",
    "pre-training",             "curriculum learning",
    "interval training",        "exercise training",
    "resistance training",      "strength training",
    "endurance training",       "aerobic training",
    "treadmill training",       "cognitive training",
    "motor training",           "gait training",
    "balance training",         "training load",
    "reward-based training",    "operant training",
    "behavioral training",      "behavioural training",
    "second-language learners", "second language learners",
    "learners of a second language",
    "natural history museums",  "natural-history museums",
    "natural history museum",   "natural-history museum",
    "museum specimens",         "museum collections",
    "museum specimen",          "teaching hospital",
    "educational attainment"};
// clang-format on

bool wordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

bool startsWordAt(std::string_view text, std::size_t at) {
  return at == 0 || !wordByte(static_cast<unsigned char>(text[at - 1]));
}

bool endsWordAt(std::string_view text, std::size_t end) {
  return end == text.size() || !wordByte(static_cast<unsigned char>(text[end]));
}

// The word after `end` across one blank, or before `at` across one blank.
std::string_view nextWord(std::string_view text, std::size_t end) {
  if (end + 1 >= text.size() || text[end] != ' ') return {};
  std::size_t stop = end + 1;
  while (stop < text.size() && wordByte(static_cast<unsigned char>(text[stop]))) ++stop;
  return text.substr(end + 1, stop - end - 1);
}

std::string_view previousWord(std::string_view text, std::size_t at) {
  if (at < 2 || text[at - 1] != ' ') return {};
  std::size_t start = at - 1;
  while (start > 0 && wordByte(static_cast<unsigned char>(text[start - 1]))) --start;
  return text.substr(start, at - 1 - start);
}

// Whether an acronym at [at, end) stands as a programme's name: an
// application word follows it ("IRES Track", "NRT program") or "NSF"
// precedes it.
bool besideApplicationWord(std::string_view text, std::size_t at, std::size_t end) {
  static constexpr std::array<std::string_view, 13> kAfter = {
      "program", "programs", "programme", "award",    "awards",      "grant",   "grants",
      "track",   "proposal", "project",   "projects", "traineeship", "trainees"};
  const std::string_view after = nextWord(text, end);
  return std::find(kAfter.begin(), kAfter.end(), after) != kAfter.end() ||
         previousWord(text, at) == "nsf";
}

// Whether the phrase stands at `at`, which starts a word.
bool phraseAt(std::string_view text, std::size_t at, const Phrase& p) {
  if (text.compare(at, p.Text.size(), p.Text) != 0) return false;
  const std::size_t end = at + p.Text.size();
  if (!p.Stem && !endsWordAt(text, end)) return false;
  return !p.Beside || besideApplicationWord(text, at, end);
}

// Where the phrase first stands as whole words, or npos.
std::size_t findPhrase(std::string_view text, const Phrase& p) {
  for (std::size_t at = text.find(p.Text); at != std::string_view::npos;
       at = text.find(p.Text, at + 1))
    if (startsWordAt(text, at) && phraseAt(text, at, p)) return at;
  return std::string_view::npos;
}

bool anyPhraseOf(std::string_view lower, const Phrases& phrases) {
  return std::any_of(phrases.begin(), phrases.end(), [lower](const Phrase& p) {
    return findPhrase(lower, p) != std::string_view::npos;
  });
}

// Words of a sentence that speaks of funding: a grant, an award, a
// programme, an application, or an NIH title's "Clinical Trial Optional".
const Phrases& fundingWords() {
  static const Phrases kWords = {
      {"grant"},    {"grants"},       {"award"},       {"awards"},       {"program"},
      {"programs"}, {"programme"},    {"application"}, {"applications"}, {"proposal"},
      {"funding"},  {"resubmission"}, {"renewal"},     {"parent"},       stem("clinical trial")};
  return kWords;
}

// A sentence that speaks of what is applied for: of funding, or of a
// fellowship or traineeship.
bool applicationSentence(std::string_view lower) {
  static const Phrases kMechanisms = {{"fellowship"}, {"traineeship"}};
  return anyPhraseOf(lower, fundingWords()) || anyPhraseOf(lower, kMechanisms);
}

// A sentence that speaks of funding or of what a programme supports ("The
// Instrumentation Programmatic Area supports the design of novel
// instrumentation"), in words other than the mechanism's own.
bool fundingSentence(std::string_view lower) {
  return anyPhraseOf(lower, fundingWords()) ||
         findPhrase(lower, {"supports"}) != std::string_view::npos;
}

// The mechanism of an NIH activity code ("r01", "k99", "t32"), if it states one.
std::optional<Family> activityCodeFamily(std::string_view code) {
  static constexpr std::array<std::string_view, 16> kResearch = {
      "r01", "r03", "r15", "r21", "r33", "r34", "r35", "r37",
      "r56", "r61", "u01", "ug3", "uh3", "p01", "dp1", "dp2"};
  static constexpr std::array<std::string_view, 8> kTraining = {"t32", "t34", "t35", "t90",
                                                                "d43", "r25", "r38", "ue5"};
  static constexpr std::array<std::string_view, 6> kFellowship = {"f30", "f31", "f32",
                                                                  "f33", "f99", "r00"};
  static constexpr std::array<std::string_view, 6> kSmallBusiness = {"r41", "r42", "r43",
                                                                     "r44", "u43", "u44"};
  static constexpr std::array<std::string_view, 4> kCenters = {"p20", "p30", "p50", "u54"};
  const auto in = [code](std::span<const std::string_view> xs) {
    return std::find(xs.begin(), xs.end(), code) != xs.end();
  };
  if (in(kResearch)) return Family::Research;
  if (in(kTraining)) return Family::Education;
  // Every K award (and the K00 of an F99/K00) is a career award.
  if (in(kFellowship) || (code.size() == 3 && code[0] == 'k' && code[1] >= '0' && code[1] <= '9'))
    return Family::Career;
  if (in(kSmallBusiness)) return Family::Commercial;
  if (in(kCenters)) return Family::Center;
  if (code == "s10") return Family::Infrastructure;
  return std::nullopt;
}

// One activity code of a text, and whether it stands in parentheses or brackets.
struct StatedCode {
  std::string_view Code;
  Family Of;
  bool Enclosed;
};

bool asciiDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), isAsciiDigit);
}

bool asciiLetters(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Whether a grant's serial number follows the code at `end`, as a citation
// writes it: "(K08 HL123456)", "R25 GM-123456", "T32 CA 009999".
bool serialFollows(std::string_view lower, std::size_t end) {
  std::size_t at = end;
  while (at < lower.size() && (lower[at] == ' ' || lower[at] == '-')) ++at;
  std::size_t stop = at;
  while (stop < lower.size() && wordByte(static_cast<unsigned char>(lower[stop]))) ++stop;
  const std::string_view word = lower.substr(at, stop - at);
  if (word.size() >= 7 && asciiLetters(word.substr(0, 2)) && asciiDigits(word.substr(2)))
    return true;
  if (word.size() != 2 || !asciiLetters(word)) return false;
  while (stop < lower.size() && (lower[stop] == ' ' || lower[stop] == '-')) ++stop;
  std::size_t digits = stop;
  while (digits < lower.size() && isAsciiDigit(lower[digits])) ++digits;
  return digits - stop >= 5;
}

// The activity codes of a lower-cased text, in order: three-byte words of a
// letter, a letter or digit and a digit that name a mechanism. A code that
// a grant's serial number follows is a citation of a grant, which states
// nothing about the text's own mechanism.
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
    std::size_t end = i;
    while (end < lower.size() && wordByte(static_cast<unsigned char>(lower[end]))) ++end;
    const std::string_view word = lower.substr(i, end - i);
    if (word.size() == 3 && word[2] >= '0' && word[2] <= '9' && !serialFollows(lower, end))
      if (std::optional<Family> f = activityCodeFamily(word)) out.push_back({word, *f, depth > 0});
    i = end;
  }
  return out;
}

// Lower-cased, with each run of white space (no-break spaces among them) one
// blank, so that phrases match across line breaks and no-break spaces.
std::string loweredForPhrases(std::string_view text) {
  std::string lower = collapseSpace(toLowerUnicode(text));
  for (std::string_view phrase : kNeutralPhrases) {
    for (std::size_t at = lower.find(phrase); at != std::string::npos; at = lower.find(phrase, at))
      lower.replace(at, phrase.size(), " ");
  }
  return lower;
}

// The phrases and programme names of every family by their first byte, so
// that a text is read in one pass over its word starts.
struct IndexedPhrase {
  Phrase Of;
  std::size_t Family;  // position in kFamilyOrder
  std::size_t Slot;    // its own place among all phrases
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
              {phrase, f, out.Count++});
        }
      }
    }
    return out;
  }();
  return index;
}

// A phrase, programme name or activity code found in a text, and its family.
struct NamedPhrase {
  Family Of;
  std::string_view Text;
};

// The distinct phrases, programme names and activity codes of a text, in
// the order of the lists: the phrases findPhrase finds, by one pass over the
// word starts.
std::vector<NamedPhrase> namedPhrases(std::string_view lower) {
  const PhraseIndex& index = phraseIndex();
  std::vector<bool> found(index.Count, false);
  std::vector<NamedPhrase> out;
  for (std::size_t at = 0; at < lower.size(); ++at) {
    if (!startsWordAt(lower, at)) continue;
    for (const IndexedPhrase& x : index.ByFirstByte[static_cast<unsigned char>(lower[at])]) {
      if (found[x.Slot] || !phraseAt(lower, at, x.Of)) continue;
      found[x.Slot] = true;
      out.push_back({kFamilyOrder[x.Family], x.Of.Text});
    }
  }
  std::vector<std::string_view> seen;
  for (const StatedCode& code : activityCodes(lower)) {
    if (std::find(seen.begin(), seen.end(), code.Code) != seen.end()) continue;
    seen.push_back(code.Code);
    out.push_back({code.Of, code.Code});
  }
  return out;
}

ideaMatchMechanismProfile profileOf(const std::vector<NamedPhrase>& named) {
  ideaMatchMechanismProfile p;
  for (const NamedPhrase& n : named) p[n.Of] += 1;
  return p;
}

// The family of the phrase of these lists that stands first in the text.
std::optional<Family> earliestFamily(std::string_view lower,
                                     const std::array<Phrases, kFamilies>& lists) {
  std::optional<Family> first;
  std::size_t firstAt = std::string_view::npos;
  for (std::size_t f = 0; f < kFamilies; ++f) {
    for (const Phrase& phrase : lists[f]) {
      const std::size_t at = findPhrase(lower, phrase);
      if (at < firstAt) {
        firstAt = at;
        first = kFamilyOrder[f];
      }
    }
  }
  return first;
}

// The mechanism a sentence states outright: its first activity code in
// parentheses ("Small Grant Program for K01 Recipients (R03)" is an R03);
// else, in a sentence about what is applied for, its last code written
// without them, where a title pasted without its brackets ends ("... for K01
// Recipients R03 Clinical Trial Optional", "This K08 application ...");
// else the programme name it names first.
std::optional<Family> statedFamily(std::string_view lower) {
  const std::vector<StatedCode> codes = activityCodes(lower);
  for (const StatedCode& code : codes)
    if (code.Enclosed) return code.Of;
  if (!codes.empty() && applicationSentence(lower)) return codes.back().Of;
  return earliestFamily(lower, programmeNames());
}

// The family with the most; ties go to the earlier family.
Family dominantFamily(const ideaMatchMechanismProfile& p) {
  Family best = Family::Research;
  for (Family f : kFamilyOrder)
    if (p[f] > p[best]) best = f;
  return best;
}

// The family a sentence speaks for; research when it names none.
Family sentenceFamily(const ideaMatchMechanismProfile& p) {
  const Family best = dominantFamily(p);
  if (best == Family::Research && p.Education > 0 && p.Education == p.Research)
    return Family::Education;
  return best;
}

bool anyPhrase(const ideaMatchMechanismProfile& p) {
  return std::any_of(kFamilyOrder.begin(), kFamilyOrder.end(), [&p](Family f) { return p[f] > 0; });
}

// Where a text states its mechanism: a call's title, an idea's opening.
constexpr std::size_t kStatingSentences = 3;

// Whether a research call suits a training or career idea that states its
// mechanism all the same: the idea's research sentences are as many as its
// training ones.
bool researchCallSuits(const ideaMatchMechanismReading& idea, Family ideaFamily) {
  return idea.Votes.Research >= idea.Votes[ideaFamily];
}

// The score of an idea whose family differs from a call's other than
// research, by what the idea still shares with the call's family. An idea
// that reads as research by its sentences counts as research even where
// they name no research phrase.
std::int64_t mismatchScore(Family call, const ideaMatchMechanismReading& idea) {
  const ideaMatchMechanismProfile& p = idea.Phrases;
  const bool readsResearch = p.Research > 0 || idea.Votes.Research > 0;
  switch (call) {
    case Family::Research:  // read by researchCall
      break;
    case Family::Center:
      return readsResearch && p.Center > 0 ? 70 : 30;
    case Family::Career:
      return readsResearch && p.Career > 0 ? 70 : 30;
    case Family::Education:
      return p.Education >= 2 && p.Education >= 0.65 * p.Research ? 72 : 30;
    case Family::Infrastructure:
      return p.Infrastructure > 0 ? 72 : 30;
    case Family::Commercial:
      return p.Commercial > 0 ? 72 : 30;
  }
  return 30;
}

bool trainingOrCareer(Family f) { return f == Family::Education || f == Family::Career; }

// What a sentence does when the people, settings or careers it names are
// what is studied (teachers surveyed, students followed, trainees recorded,
// careers as an outcome) rather than what is offered to them.
bool studiesWhatItNames(std::string_view lower) {
  // clang-format off
  static const Phrases kActs = {
      stem("measur"), stem("estimat"), stem("survey"), stem("hypothes"), stem("randomiz"),
      stem("randomis"), stem("predict"), stem("quantif"), stem("longitudinal"),
      {"are characterized"}, {"is characterized"}, {"will characterize"}, {"test whether"},
      {"tests whether"}, {"testing whether"}, {"test how"}, {"tests how"},
      {"natural experiment"}, {"natural experiments"}, {"is related to"}, {"are related to"},
      {"relate"}, {"linked to"}, {"link them to"}, {"compared with"}, {"compared across"},
      {"study population"}, {"we will track"}, {"we will record"}, {"we will follow"},
      {"modeled as"}, {"modelled as"}, {"model how"}, {"examined as"}, {"as an outcome"},
      {"are the outcome"}, {"is the outcome"}, {"outcome data"}, {"effect of"}, {"effects of"},
      {"effect on"}, {"effects on"}, {"are manipulated"}, {"is manipulated"}};
  // clang-format on
  return anyPhraseOf(lower, kActs);
}

// The family a sentence votes for: `f`, what its phrases speak for, except
// that a sentence studying the students, trainees or careers it names,
// naming no programme or activity code, speaks for research.
Family sentenceVote(std::string_view lower, Family f) {
  if (!trainingOrCareer(f)) return f;
  if (earliestFamily(lower, programmeNames()) || !activityCodes(lower).empty()) return f;
  return studiesWhatItNames(lower) ? Family::Research : f;
}

// The singular a plural phrase is written from, or the phrase itself.
std::string singularOf(std::string_view text) {
  const auto endsWith = [text](std::string_view tail) {
    return text.size() > tail.size() && text.ends_with(tail);
  };
  if (endsWith("ies")) return std::string(text.substr(0, text.size() - 3)) + "y";
  if (endsWith("ia")) return std::string(text.substr(0, text.size() - 2)) + "ium";
  if (endsWith("s")) return std::string(text.substr(0, text.size() - 1));
  return std::string(text);
}

// Education and career words speak for one kind of mechanism, training.
bool sameKind(Family a, Family b) { return a == b || (trainingOrCareer(a) && trainingOrCareer(b)); }

// What a text's sentences say of the mechanisms they vote for, to tell a
// text that proposes one from research that merely names it. A text leans
// to a mechanism only when the sentences voting for it speak of funding
// ("This award supports…", "a training grant") or name it in two different
// words that the text does not study elsewhere. One word repeated
// ("classrooms", "hub neurons", "a bacterial consortium") is where the
// research is done or what it studies, and so is a word that a sentence of
// the text studies ("we will test whether trainees of mentors…"). A word and
// its plural are one word.
class LeaningEvidence {
 public:
  // A sentence naming `named` (the family of its phrases) and voting `vote`.
  void add(Family named, Family vote, const std::vector<NamedPhrase>& phrases,
           std::string_view lower) {
    if (vote != named) {
      addWords(studied_, named, phrases);
      return;
    }
    Of& of = byFamily_[static_cast<std::size_t>(vote)];
    addWords(of.Words, vote, phrases);
    of.Funded = of.Funded || fundingSentence(lower);
  }

  bool leansTo(Family f) const {
    const Of& of = byFamily_[static_cast<std::size_t>(f)];
    const auto notStudied = [this](const std::string& w) {
      return std::find(studied_.begin(), studied_.end(), w) == studied_.end();
    };
    return of.Funded || std::count_if(of.Words.begin(), of.Words.end(), notStudied) >= 2;
  }

 private:
  struct Of {
    std::vector<std::string> Words;
    bool Funded = false;
  };

  static void addWords(std::vector<std::string>& words, Family f,
                       const std::vector<NamedPhrase>& phrases) {
    for (const NamedPhrase& p : phrases) {
      if (!sameKind(p.Of, f)) continue;
      std::string word = singularOf(p.Text);
      if (std::find(words.begin(), words.end(), word) == words.end())
        words.push_back(std::move(word));
    }
  }

  std::array<Of, kFamilies> byFamily_;
  std::vector<std::string> studied_;
};

// The phrases of a title that name the thing a call funds, when it is not
// research (a centre, hub, facility, fellowship, traineeship, dissertation
// grant, or capacity to broaden participation): whole words, so "Human-Centered Computing" and
// "Facilitating Research" name nothing, and "Engineering for Civil Infrastructure" (a research
// programme about infrastructure) neither.
// clang-format off
const std::array<Phrases, kFamilies>& titlePhrases() {
  static const std::array<Phrases, kFamilies> phrases = {{
      {},
      {{"traineeship"}, {"traineeships"}, {"broadening participation"}, {"tribal colleges"}},
      {{"facility"}, {"facilities"}, {"research infrastructure"}, {"infrastructure for"},
       {"infrastructure program"}, {"infrastructure capacity"}, {"infrastructure innovation"},
       {"infrastructure cluster"}, {"coordinated infrastructure"}, {"field stations"}},
      {},
      {{"fellowship"}, {"fellowships"}, {"fellows"}, {"dissertation"}},
      {{"centers"}, {"centres"}, {"center grant"}, {"coordinating center"},
       {"coordination center"}, {"resource center"}, {"research center"}, {"hub"}, {"hubs"},
       {"consortium"}, {"institute for"}, {"institutes"}, {"center for"}, stem("center (")},
  }};
  return phrases;
}
// clang-format on

std::string withArticle(Family f) {
  const std::string_view name = ideaMatchMechanismFamilyName(f);
  const bool vowel = std::string_view("aeiou").find(name.front()) != std::string_view::npos;
  return std::string(vowel ? "an " : "a ") + std::string(name);
}

std::string mismatchText(Family call, Family idea) {
  return "The opportunity is primarily " + withArticle(call) +
         " mechanism, while the pasted idea reads primarily as " +
         std::string(ideaMatchMechanismFamilyName(idea)) +
         ". This is a program-purpose issue, not merely a keyword issue.";
}

std::string partialText(Family call, Family idea) {
  return "The opportunity is primarily " + withArticle(call) +
         " mechanism, and the pasted idea leans in part toward " +
         std::string(ideaMatchMechanismFamilyName(idea)) + ", so the mechanism is a partial fit.";
}

using Compatibility = std::pair<std::int64_t, std::string>;

Compatibility sameMechanism(Family f) {
  return {88, "The proposed activity and the opportunity use the same primary mechanism: " +
                  std::string(ideaMatchMechanismFamilyName(f)) + "."};
}

Compatibility researchMechanism() {
  return {90,
          "The opportunity is structured primarily around research rather than a "
          "training, infrastructure, or commercialization mechanism."};
}

// A research call and an idea that does not state a mechanism: research,
// wholly when the call speaks as much of what the idea's sentences lean to
// (research on STEM education, such as EDU Core Research awards against
// their programme, speaks of students and learning on both sides).
Compatibility unstatedAgainstResearch(Family ideaFamily, const ideaMatchMechanismReading& opp) {
  if (opp.Phrases[ideaFamily] >= 2) return researchMechanism();
  return {72, partialText(Family::Research, ideaFamily)};
}

// A call that reads as research by its text and whose title names a centre,
// a facility or a fellowship.
std::optional<Compatibility> titledCall(const ideaMatchMechanismReading& idea, Family ideaFamily,
                                        const ideaMatchMechanismReading& opp) {
  if (!opp.TitleFamily) return std::nullopt;
  const Family titled = *opp.TitleFamily;
  if (idea.TitleFamily == titled || ideaFamily == titled || idea.WeakLeaning == titled)
    return sameMechanism(titled);
  if (trainingOrCareer(ideaFamily) && idea.Stated) return std::nullopt;
  return Compatibility{72, "The opportunity funds " + withArticle(titled) +
                               " mechanism, as its title says; the research the idea proposes "
                               "fits it when proposed in that form."};
}

Compatibility researchCall(const ideaMatchMechanismReading& idea, Family ideaFamily,
                           const ideaMatchMechanismReading& opp) {
  if (std::optional<Compatibility> titled = titledCall(idea, ideaFamily, opp)) return *titled;
  if (!trainingOrCareer(ideaFamily)) return researchMechanism();
  if (!idea.Stated) return unstatedAgainstResearch(ideaFamily, opp);
  if (researchCallSuits(idea, ideaFamily)) return {72, partialText(Family::Research, ideaFamily)};
  return {30, mismatchText(Family::Research, ideaFamily)};
}

// The text's first line when it is too short for a sentence of its own ("Physics
// Frontiers Centers", "National Facilities"): a title the sentences leave out.
std::string_view shortTitle(std::string_view text) {
  const std::string_view first = trimSpaceView(text.substr(0, text.find('\n')));
  return ideaMatchWordCount(first) < 4 ? first : std::string_view();
}

}  // namespace

std::string_view ideaMatchMechanismFamilyName(ideaMatchMechanismFamily f) {
  static constexpr std::array<std::string_view, kFamilies> kNames = {
      "research",          "education/workforce", "infrastructure/equipment",
      "commercialization", "career/fellowship",   "center/consortium"};
  return kNames[static_cast<std::size_t>(f)];
}

double& ideaMatchMechanismProfile::operator[](ideaMatchMechanismFamily f) {
  return this->*countOf(f);
}

double ideaMatchMechanismProfile::operator[](ideaMatchMechanismFamily f) const {
  return this->*countOf(f);
}

ideaMatchMechanismProfile ideaMatchMechanismFeatures(std::string_view text) {
  return profileOf(namedPhrases(loweredForPhrases(text)));
}

ideaMatchMechanismReading ideaMatchReadMechanism(std::string_view text) {
  ideaMatchMechanismReading r;
  r.Phrases = ideaMatchMechanismFeatures(text);
  std::optional<Family> stated;
  const std::vector<std::string> sentences = ideaMatchSentenceSplit(text);
  const std::string_view title = shortTitle(text);
  if (!title.empty()) r.TitleFamily = earliestFamily(loweredForPhrases(title), titlePhrases());
  LeaningEvidence leanings;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    const std::string lower = loweredForPhrases(sentences[i]);
    if (i == 0 && title.empty()) r.TitleFamily = earliestFamily(lower, titlePhrases());
    if (!stated && i < kStatingSentences) stated = statedFamily(lower);
    const std::vector<NamedPhrase> named = namedPhrases(lower);
    const Family family = sentenceFamily(profileOf(named));
    const Family vote = sentenceVote(lower, family);
    r.Votes[vote] += 1;
    leanings.add(family, vote, named, lower);
  }
  r.Stated = stated.has_value();
  if (stated) {
    r.Family = stated;
  } else if (anyPhrase(r.Phrases)) {
    const Family most = dominantFamily(r.Votes);
    const bool weak = most != Family::Research && !leanings.leansTo(most);
    r.Family = weak ? Family::Research : most;
    if (weak) r.WeakLeaning = most;
  }
  return r;
}

std::string ideaMatchOpportunityMechanismText(const Opportunity& o) {
  return o.Title + "\n\n" + o.Synopsis;
}

std::pair<std::int64_t, std::string> ideaMatchMechanismCompatibility(
    const ideaMatchMechanismReading& idea, const ideaMatchMechanismReading& opp) {
  if (!opp.Family) {
    return {72,
            "The source record does not impose a strongly identifiable funding mechanism "
            "beyond the technical scope."};
  }
  const Family call = *opp.Family;
  // An idea that names no mechanism is research.
  const Family ideaFamily = idea.Family.value_or(Family::Research);
  if (call == Family::Research) return researchCall(idea, ideaFamily, opp);
  // Against a call of another mechanism a weak leaning still counts: an idea
  // set in classrooms may yet be an education project.
  const Family leaning = idea.WeakLeaning.value_or(ideaFamily);
  if (leaning == call) return sameMechanism(call);
  // An idea whose title names what the call funds ("Institute for Pure and
  // Applied Mathematics" against research institutes) fits it in part.
  if (idea.TitleFamily == call) {
    return {70, "The opportunity is primarily " + withArticle(call) +
                    " mechanism, and the pasted idea's title names one, so the mechanism is a "
                    "partial fit."};
  }
  const std::int64_t score = mismatchScore(call, idea);
  return {score, score < 50 ? mismatchText(call, leaning) : partialText(call, leaning)};
}

std::pair<std::int64_t, std::string> ideaMatchMechanismCompatibility(std::string_view abstract,
                                                                     const Opportunity& o) {
  return ideaMatchMechanismCompatibility(
      ideaMatchReadMechanism(abstract),
      ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(o)));
}

}  // namespace orvanta
