#include "ideamatch/idea_mechanism.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/text.hpp"
#include "ideamatch/idea_mechanism_words.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/idea_sentences.hpp"

namespace orvanta {
namespace {

using namespace mechanism;

double ideaMatchMechanismProfile::*countOf(Family f) {
  using P = ideaMatchMechanismProfile;
  static constexpr std::array<double P::*, kFamilies> kCounts = {
      &P::Research, &P::Education, &P::Infrastructure, &P::Commercial, &P::Career, &P::Center};
  return kCounts[static_cast<std::size_t>(f)];
}

// A mechanism a sentence states, and whether it presents it as its own
// application ("This K99/R00 application", "We propose an NRT traineeship").
struct Statement {
  Family Of;
  bool Own = false;
};

Statement statementAt(std::string_view lower, Family f, std::size_t at) {
  return {f, ownApplication(lower, at)};
}

// The mechanism a sentence states: its first activity code in parentheses
// ("Small Grant Program for K01 Recipients (R03)" is an R03); else its last
// code written without them, where a title pasted without its brackets ends
// ("... for K01 Recipients R03 Clinical Trial Optional", "This K08
// application ..."); else the programme name it names first. Codes count
// only as codes (activityCodes), and nothing is stated by a sentence that
// names an award held before.
std::optional<Statement> statementIn(std::string_view lower) {
  if (mentionsEarlierAward(lower)) return std::nullopt;
  const std::vector<StatedCode> codes = activityCodes(lower);
  for (const StatedCode& code : codes)
    if (code.Enclosed) return statementAt(lower, code.Of, code.At);
  if (!codes.empty()) return statementAt(lower, codes.back().Of, codes.back().At);
  if (std::optional<FoundPhrase> name = firstProgrammeName(lower))
    return statementAt(lower, name->Of, name->At);
  return std::nullopt;
}

// One sentence as the reading needs it: lower-cased, its phrases, and the
// mechanism it states when it names a programme or an activity code.
struct Sentence {
  std::string Lower;
  std::vector<NamedPhrase> Named;
  std::optional<Statement> States;
};

std::vector<Sentence> readSentences(std::string_view text) {
  std::vector<Sentence> out;
  for (const std::string& s : ideaMatchSentenceSplit(text)) {
    Sentence sentence;
    sentence.Lower = loweredForPhrases(s);
    sentence.Named = namedPhrases(sentence.Lower);
    const bool namesProgramme = std::any_of(sentence.Named.begin(), sentence.Named.end(),
                                            [](const NamedPhrase& n) { return n.Programme; });
    if (namesProgramme) sentence.States = statementIn(sentence.Lower);
    out.push_back(std::move(sentence));
  }
  return out;
}

// Whether a text studies funding (a programme's effect, awards near a
// threshold): worked out only for a text that names a programme or code it
// does not present as its own, the only one it changes.
bool textStudiesFunding(const std::vector<Sentence>& sentences) {
  const bool namesAnother = std::any_of(sentences.begin(), sentences.end(), [](const Sentence& s) {
    return s.States && !s.States->Own;
  });
  return namesAnother && std::any_of(sentences.begin(), sentences.end(),
                                     [](const Sentence& s) { return studiesFunding(s.Lower); });
}

// Where a text states its mechanism: a call's title, an idea's opening.
constexpr std::size_t kStatingSentences = 3;

// The mechanism a text states in its opening sentences. A text that studies
// funding states only what it presents as its own application: the
// programmes and codes it names are its subject.
std::optional<Family> statedFamily(const std::vector<Sentence>& sentences, bool fundingStudied) {
  std::vector<Statement> opening;
  for (std::size_t i = 0; i < std::min(sentences.size(), kStatingSentences); ++i)
    if (sentences[i].States) opening.push_back(*sentences[i].States);
  if (opening.empty()) return std::nullopt;
  if (!fundingStudied || opening.front().Own) return opening.front().Of;
  const auto own =
      std::find_if(opening.begin(), opening.end(), [](const Statement& s) { return s.Own; });
  return own == opening.end() ? std::nullopt : std::optional<Family>(own->Of);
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

// The family a sentence votes for: `f`, what its phrases speak for, except
// that a sentence studying the students, trainees, careers or firms it names
// speaks for research, and so does one naming a programme or activity code
// that it does not present as its own application when it, or the text it
// is part of, studies funding ("Early career development awards and the
// productivity of physician-scientists" before "we will estimate the effect
// of receiving an award"; but "Our REU site will measure the outcomes of its
// students" is an REU site's).
Family sentenceVote(const Sentence& s, Family f, bool fundingStudied) {
  if (!trainingOrCareer(f) && f != Family::Commercial) return f;
  if (s.States) {
    if (s.States->Own) return f;
    return fundingStudied || studiesWhatItNames(s.Lower) ? Family::Research : f;
  }
  return studiesWhatItNames(s.Lower) ? Family::Research : f;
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
// ("This award supports…", "a training grant") of a word that the text does
// not study elsewhere, or name it in two different such words. One word
// repeated ("classrooms", "hub neurons", "a bacterial consortium") is where
// the research is done or what it studies, and so is a word that a sentence
// of the text studies ("we will test whether trainees of mentors…", "venture
// funding of startups" where startups are measured). A word and its plural
// are one word.
class LeaningEvidence {
 public:
  // A sentence naming `named` (the family of its phrases) and voting `vote`.
  // The words of another family are studied in a sentence that votes for
  // research by studying them ("we will measure how much of the gap is due
  // to investor bias", of startups), also where research words outnumber them.
  void add(Family named, Family vote, const std::vector<NamedPhrase>& phrases,
           std::string_view lower) {
    if (vote != named) {
      addWords(studied_, named, phrases);
      return;
    }
    if (vote == Family::Research) {
      const bool namesAnother = std::any_of(phrases.begin(), phrases.end(),
                                            [](const auto& p) { return p.Of != Family::Research; });
      if (namesAnother && studiesWhatItNames(lower))
        for (Family f : kFamilyOrder)
          if (f != Family::Research) addWords(studied_, f, phrases);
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
    const auto unstudied = std::count_if(of.Words.begin(), of.Words.end(), notStudied);
    return (of.Funded && unstudied > 0) || unstudied >= 2;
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
  const std::vector<Sentence> sentences = readSentences(text);
  const std::string_view title = shortTitle(text);
  if (!title.empty()) r.TitleFamily = titleFamilyOf(loweredForPhrases(title));
  if (title.empty() && !sentences.empty()) r.TitleFamily = titleFamilyOf(sentences.front().Lower);
  const bool studied = textStudiesFunding(sentences);
  LeaningEvidence leanings;
  for (const Sentence& s : sentences) {
    const Family family = sentenceFamily(profileOf(s.Named));
    const Family vote = sentenceVote(s, family, studied);
    r.Votes[vote] += 1;
    leanings.add(family, vote, s.Named, s.Lower);
  }
  const std::optional<Family> stated = statedFamily(sentences, studied);
  r.Stated = stated.has_value();
  if (stated) {
    r.Family = stated;
  } else if (anyPhrase(r.Phrases)) {
    const Family most = dominantFamily(r.Votes);
    const bool weak = most != Family::Research && !leanings.leansTo(most);
    r.Family = weak ? Family::Research : most;
    // A business named or studied is no business's project: research on
    // startups or commercial fisheries keeps no leaning to small-business calls.
    if (weak && most != Family::Commercial) r.WeakLeaning = most;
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
  // Education and career proposals are one kind, training: one fits a call
  // of the other in part (a postdoc's mentored transition against a K99/R00,
  // a doctoral traineeship against a fellowship).
  if (sameKind(ideaFamily, call)) return {72, partialText(call, ideaFamily)};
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
