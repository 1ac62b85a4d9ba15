#include "ideamatch/idea_mechanism.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/text.hpp"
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
};
constexpr Phrase stem(std::string_view s) { return {s, true}; }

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
       stem("shared resource"), stem("core facilit"), stem("shared instrument")},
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
       stem("research experiences for teacher"), stem("research training group"), {"rtg"},
       stem("research traineeship"), {"nrt"}, {"ires"},
       {"international research experiences for students"}, {"s-stem"}, {"noyce"},
       {"scholarships in stem"}, {"cybercorps"}, stem("research education program"),
       {"cybertraining"}, {"training-based workforce development"}},
      {{"major research instrumentation"}, {"cc*"}, {"campus cyberinfrastructure"},
       stem("shared instrumentation grant"), stem("instrumentation grant")},
      {{"sbir"}, {"sttr"}, {"small business innovation research"},
       {"small business technology transfer"}, {"partnerships for innovation"}, {"pfi"},
       {"i-corps"}, {"innovation corps"}},
      {stem("postdoctoral research fellowship"), stem("postdoctoral fellowship"),
       stem("graduate research fellowship"), stem("graduate fellowship"), {"grfp"},
       {"pathway to independence"}, stem("career development award"),
       stem("career transition award"), stem("predoctoral fellowship"),
       stem("individual fellowship")},
      {stem("engineering research center"), {"erc"}, {"ercs"},
       stem("science and technology center"), stem("ai institute"), {"research institutes"},
       {"centers of excellence"}, {"research centers"}, {"global centers"},
       stem("materials research science and engineering center")},
  }};
  return names;
}
// clang-format on

// "Training" as a computing technique names no training programme.
constexpr std::array<std::string_view, 4> kTechniquePhrases = {
    "training data", "training set", "model training", "training the model"};

bool wordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// Where the phrase first stands as whole words, or npos.
std::size_t findPhrase(std::string_view text, const Phrase& p) {
  for (std::size_t at = text.find(p.Text); at != std::string_view::npos;
       at = text.find(p.Text, at + 1)) {
    const std::size_t end = at + p.Text.size();
    const bool startsWord = at == 0 || !wordByte(static_cast<unsigned char>(text[at - 1]));
    const bool endsWord =
        p.Stem || end == text.size() || !wordByte(static_cast<unsigned char>(text[end]));
    if (startsWord && endsWord) return at;
  }
  return std::string_view::npos;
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

// The activity codes of a lower-cased text, in order: three-byte words of a
// letter, a letter or digit and a digit that name a mechanism.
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
    if (word.size() == 3 && word[2] >= '0' && word[2] <= '9')
      if (std::optional<Family> f = activityCodeFamily(word)) out.push_back({word, *f, depth > 0});
    i = end;
  }
  return out;
}

// Lower-cased, with each run of white space (no-break spaces among them) one
// blank, so that phrases match across line breaks and no-break spaces.
std::string loweredForPhrases(std::string_view text) {
  std::string lower = collapseSpace(toLowerUnicode(text));
  for (std::string_view phrase : kTechniquePhrases) {
    for (std::size_t at = lower.find(phrase); at != std::string::npos; at = lower.find(phrase, at))
      lower.replace(at, phrase.size(), " ");
  }
  return lower;
}

// Distinct phrases, programme names and activity codes of each family.
ideaMatchMechanismProfile phrasesIn(std::string_view lower) {
  ideaMatchMechanismProfile p;
  for (std::size_t f = 0; f < kFamilies; ++f) {
    for (const Phrases* list : {&familyPhrases()[f], &programmeNames()[f]}) {
      for (const Phrase& phrase : *list)
        if (findPhrase(lower, phrase) != std::string_view::npos) p[kFamilyOrder[f]] += 1;
    }
  }
  std::vector<std::string_view> seen;
  for (const StatedCode& code : activityCodes(lower)) {
    if (std::find(seen.begin(), seen.end(), code.Code) != seen.end()) continue;
    seen.push_back(code.Code);
    p[code.Of] += 1;
  }
  return p;
}

// The mechanism a sentence states outright: its first activity code in
// parentheses ("Small Grant Program for K01 Recipients (R03)" is an R03),
// else the programme name it names first.
std::optional<Family> statedFamily(std::string_view lower) {
  for (const StatedCode& code : activityCodes(lower))
    if (code.Enclosed) return code.Of;
  std::optional<Family> first;
  std::size_t firstAt = std::string_view::npos;
  for (std::size_t f = 0; f < kFamilies; ++f) {
    for (const Phrase& name : programmeNames()[f]) {
      const std::size_t at = findPhrase(lower, name);
      if (at < firstAt) {
        firstAt = at;
        first = kFamilyOrder[f];
      }
    }
  }
  return first;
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

// Whether a research call suits a training or career idea all the same: the
// idea's research sentences come close to its training ones, as many when it
// names its programme and half as many otherwise (research on STEM
// education, such as EDU Core Research awards, speaks of students and
// learning in most sentences and of research in the others).
bool researchCallSuits(const ideaMatchMechanismReading& idea, Family ideaFamily) {
  const double needed = (idea.Stated ? 1.0 : 0.5) * idea.Votes[ideaFamily];
  return idea.Votes.Research >= needed;
}

// The score of an idea whose family differs from a call's, by what the idea
// still shares with the call's family. An idea that reads as research by its
// sentences counts as research even where they name no research phrase. A
// research call takes a training or career idea as a mismatch unless it
// suits it all the same.
std::int64_t mismatchScore(Family call, const ideaMatchMechanismReading& idea, Family ideaFamily) {
  const ideaMatchMechanismProfile& p = idea.Phrases;
  const bool readsResearch = p.Research > 0 || idea.Votes.Research > 0;
  switch (call) {
    case Family::Research:
      return researchCallSuits(idea, ideaFamily) ? 72 : 30;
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

std::string mismatchText(Family call, Family idea) {
  const std::string_view name = ideaMatchMechanismFamilyName(call);
  const bool vowel = std::string_view("aeiou").find(name.front()) != std::string_view::npos;
  return "The opportunity is primarily " + std::string(vowel ? "an " : "a ") + std::string(name) +
         " mechanism, while the pasted idea reads primarily as " +
         std::string(ideaMatchMechanismFamilyName(idea)) +
         ". This is a program-purpose issue, not merely a keyword issue.";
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
  return phrasesIn(loweredForPhrases(text));
}

ideaMatchMechanismReading ideaMatchReadMechanism(std::string_view text) {
  ideaMatchMechanismReading r;
  r.Phrases = ideaMatchMechanismFeatures(text);
  std::optional<Family> stated;
  const std::vector<std::string> sentences = ideaMatchSentenceSplit(text);
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    const std::string lower = loweredForPhrases(sentences[i]);
    if (!stated && i < kStatingSentences) stated = statedFamily(lower);
    r.Votes[sentenceFamily(phrasesIn(lower))] += 1;
  }
  r.Stated = stated.has_value();
  if (stated) {
    r.Family = stated;
  } else if (anyPhrase(r.Phrases)) {
    r.Family = dominantFamily(r.Votes);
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
  if (call == Family::Research && !trainingOrCareer(ideaFamily)) {
    return {90,
            "The opportunity is structured primarily around research rather than a "
            "training, infrastructure, or commercialization mechanism."};
  }
  if (ideaFamily == call) {
    return {88, "The proposed activity and the opportunity use the same primary mechanism: " +
                    std::string(ideaMatchMechanismFamilyName(call)) + "."};
  }
  return {mismatchScore(call, idea, ideaFamily), mismatchText(call, ideaFamily)};
}

std::pair<std::int64_t, std::string> ideaMatchMechanismCompatibility(std::string_view abstract,
                                                                     const Opportunity& o) {
  return ideaMatchMechanismCompatibility(
      ideaMatchReadMechanism(abstract),
      ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(o)));
}

}  // namespace orvanta
