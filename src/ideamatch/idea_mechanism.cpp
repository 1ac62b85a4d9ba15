#include "ideamatch/idea_mechanism.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "core/text.hpp"
#include "ideamatch/idea_mechanism_words.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/idea_sentences.hpp"
#include "ideamatch/idea_statement.hpp"

namespace orvanta {
namespace {

using namespace mechanism;

double ideaMatchMechanismProfile::*countOf(Family f) {
  using P = ideaMatchMechanismProfile;
  static constexpr std::array<double P::*, kFamilies> kCounts = {
      &P::Research, &P::Education, &P::Infrastructure, &P::Commercial, &P::Career, &P::Center};
  return kCounts[static_cast<std::size_t>(f)];
}

// What a sentence says its text does: states research (a question, a
// hypothesis, an aim, a test or a measurement of what it studies), or
// proposes an activity of another kind as the text's own (equipment replaced
// or shared and systems built and run for others, a company founded or
// selling, people trained, a centre formed), in any words. A sentence that
// proposes one states no research of the text's own.
struct SentenceActivity {
  bool StatesResearch = false;
  std::optional<Family> Proposes;
};

// Patterns over a lower-cased sentence; RE2 keeps each match linear in the
// sentence's length.
struct ActivityPattern {
  explicit ActivityPattern(const std::string& pattern) : re(pattern) {}
  bool in(std::string_view lower) const { return RE2::PartialMatch(lower, re); }
  RE2 re;
};

const std::string kCountWord =
    R"((?:\d[\d,]*|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|fifteen|twenty|thirty|forty|fifty|sixty|hundreds of|dozens of))";

// ---- equipment replaced or shared, systems built and run for others

const std::string kThing =
    R"((?:microscopes?|spectrometers?|sequencers?|cytometers?|scanners?|diffractometers?|vessels?|boats?|ships?|cryostats?|magnets?|chambers?|microprobes?|tools?|writers?|telescopes?|cameras?|centrifuges?|ultracentrifuges?|robots?|rigs?|seismometers?|tunnels?|clusters?|servers?|storage|networks?|backbones?|enclaves?|portals?|clouds?|notebooks?|systems?|platforms?|pools?|repositor(?:y|ies)|archives?|exchanges?|mesh|services?|warehouses?|walls?|gateways?|instruments?|machines?|computers?|supercomputers?|beamlines?|cleanrooms?|greenhouses?|stations?|towers?|lasers?|detectors?|reactors?|printers?|analy[sz]ers?|suites?|laborator(?:y|ies)|chromatographs?|printers?|data lakes?|workspaces?|code librar(?:y|ies)))";

const std::string kPeopleWhoUse =
    R"((?:laborator(?:y|ies)|labs?|groups?|users?|researchers?|investigators?|scientists?|departments?|campus(?:es)?|institutions?|universit(?:y|ies)|colleges?|teams?|faculty|astronomers?|ecologists?|geologists?|chemists?|biologists?|biophysicists?|engineers?|class(?:es)?|comers|scholars?|units?|agenc(?:y|ies)|firms?))";

bool sharesOrRunsEquipment(std::string_view lower) {
  static const ActivityPattern kProvide(
      R"(\b(?:replac\w*|retir\w*|swap\w*|obtain\w*|procur\w*|purchas\w*|buy|buying|bought|acquir\w*|build|builds|building|built|construct\w*|set up|sets up|setting up|stand up|deploy\w*|install\w*|hous(?:e|es|ed|ing)|host(?:s|ed|ing)?|operat(?:e|es|ed|ing)|run|runs|running|maintain\w*|keep\w* (?:it|them|the \w+) (?:running|available|working|current)|lend\w*|lent|loan\w*|offer\w*|make\w* available|put|place[sd]?|assembl\w*|upgrad\w*|migrat\w*)\b)");
  static const ActivityPattern kThingNamed(R"(\b)" + kThing + R"(\b)");
  static const ActivityPattern kForOthers(
      R"(\b(?:(?:every|any|all|other|partner|member|visiting|outside|external|whole)(?: [\w-]+){0,2} )" +
      kPeopleWhoUse + R"(|)" + kCountWord + R"((?: [\w-]+){0,3} )" + kPeopleWhoUse +
      R"(|book(?:s|ed|ing)?|reserv\w*|schedul\w*|charter|lend|lent|on request|self-service|(?:help|service) desk|user requests|accounts for|access|available to|open to|share (?:it|them))\b)");
  static const ActivityPattern kReplaced(
      R"(\b(?:replac\w*(?: [\w-]+){0,8} with|in (?:its|their) place|takes? (?:its|their|the) place|in place of|replacement (?:for|of)|swap\w*(?: [\w-]+){0,8} for|retire[sd]?)\b)");
  static const ActivityPattern kOpenToOthers(
      R"(\b(?:available to|open to|lent to|lends? to|can (?:book|reserve|charter|use) it)\b)");
  // Time on it offered to others, whatever the thing is called.
  static const ActivityPattern kTimeOffered(
      R"(\b(?:offer\w*|give\w*|sell\w*) (?:[\w-]+ ){0,3}(?:hours|time|access|workspaces?)\b|\b(?:drop off|send) (?:[\w-]+ ){0,2}samples\b)");
  // The rarer words first: most sentences name no one it is for.
  if (!kForOthers.in(lower))
    return kReplaced.in(lower) && kThingNamed.in(lower) && kProvide.in(lower);
  const bool thing = kThingNamed.in(lower);
  if (thing && kOpenToOthers.in(lower)) return true;
  return kProvide.in(lower) && (thing || kReplaced.in(lower) || kTimeOffered.in(lower));
}

// ---- a company founded, run or selling

bool runsACompany(std::string_view lower) {
  static const std::string kFirm =
      R"((?:compan(?:y|ies)|firm|business|enterprise|venture|corporation|shop|llc|inc))";
  static const ActivityPattern kOwnFirm(
      R"(\b(?:(?:our|my) (?:[\w-]+ ){0,2})" + kFirm +
      R"(|(?:we|i) (?:[\w-]+ ){0,3}(?:founded|started|incorporated|launched|run|own)(?: [\w-]+){0,4} )" +
      kFirm + R"(|)" + kFirm +
      R"( (?:we|i) (?:started|founded|run|own)|(?:we|i) incorporated|(?:a|the) (?:[\w-]+ ){0,2})" +
      kFirm + R"( (?:selling|that sells|offering|licensing|making))\b)");
  static const ActivityPattern kSells(
      R"(\b(?:sell|sells|selling|sold|sales|revenue|resellers?|pric(?:e|es|ed|ing) (?:the|it|for|below)|paying (?:[\w-]+ )?(?:clinics|sites|agencies|hospitals|users|subscribers|farms|clients|customers|members)|subscriptions?|licens(?:e|es|ing) (?:the|it|to|manufacturing)|customer base|buyers|book (?:[\w-]+ ){0,3}orders|offtake|break-even|seed round|raise capital|bill insurers|charge per|leas(?:e|es|ing) (?:[\w-]+ ){0,2}to|sign(?:s|ed|ing)? (?:[\w-]+ ){0,3}(?:buyers|customers|clients|contracts|resellers|brands))\b)");
  static const ActivityPattern kOwnSubject(R"(\b(?:we|our|i|the company|the firm)\b)");
  return kOwnFirm.in(lower) || (kSells.in(lower) && kOwnSubject.in(lower));
}

// ---- people trained; a career prepared

bool trainsPeople(std::string_view lower) {
  static const std::string kPeople =
      R"((?:(?:nurse|worker|crew|dispatcher|caregiver|planner|librarian|high ?schooler|officer|resident|pharmacist|interpreter|operator|engineer|biologist|assistant|instructor|veteran|coordinator|farmer|grower|technician|participant|cohort|novice|adult|clinician|physician|analyst|entrant|graduate|major|aide|firefighter|agent|professional|employee|doctor|dentist|paramedic|volunteer|leader|manager|teacher|educator|student|trainee|fellow|scholar|researcher)s?|youth|staff|people|midwives|each \w+))";
  static const ActivityPattern kTeaches(
      R"(\b(?:train|trains|trained|teach|teaches|taught|instruct|instructs|instructed|instruction (?:in|for)|prepar(?:e|es|ed|ing)|equip|equips|equipping|certify|certifies|certified|coach|coaches|tutor|tutors|show|shows|upskill\w*)(?: [\w-]+){0,6} )" +
      kPeople + R"(\b)");
  static const ActivityPattern kAttends(
      R"(\b)" + kPeople +
      R"((?: [\w-]+){0,4} (?:(?:will|to|must|then) )?(?:complete|attend|take|learn|earn|finish|receive|practice|join)s?\b)");
  static const ActivityPattern kCourse(
      R"(\b(?:workshops?|courses?|modules?|practicum|capstone|orientation|drills|classes|camps?|clubs|certificat\w*|credential\w*|credits|role play|simulator|rotations?|lessons|scenario days|hands-on)\b)");
  // Whoever they are, people who complete or attend a course are trained.
  static const ActivityPattern kCompletes(
      R"(\b[a-z]+s(?: [\w-]+){0,4} (?:will )?(?:complete|attend|earn|finish)s?\b)");
  return kTeaches.in(lower) || (kCourse.in(lower) && (kAttends.in(lower) || kCompletes.in(lower)));
}

bool preparesACareer(std::string_view lower) {
  static const ActivityPattern kCareer(
      R"(\b(?:my own (?:laboratory|lab|group|research group)|(?:start|establish|lead|launch) (?:an |my )?independent (?:group|laboratory|lab|research program)|i will (?:gain|learn|acquire|build) (?:the |new )?(?:skills|expertise|record)|become an independent|my (?:transition|path) to)\b)");
  return kCareer.in(lower);
}

// A sentence that tests something: "we will test whether training nurses in
// X reduces falls", "the effect of mentors' networks on careers".
bool testsSomething(std::string_view lower) {
  static const ActivityPattern kTests(
      R"(\b(?:whether|hypothes\w*|randomi[sz]\w*|effects? (?:of|on)|trial|compared? with|control group|test(?:s|ed|ing)? (?:if|how|why))\b)");
  return kTests.in(lower);
}

// ---- a centre formed

bool formsACentre(std::string_view lower) {
  static const ActivityPattern kForms(
      R"(\b(?:form|forms|forming|formed|create|creates|creating|establish\w*|found|founding|launch\w*|stand(?:ing)? up|set up|sets up|setting up|federate|convene|join|joining|combine|pool|share|shares|sharing|sign an agreement|bring(?:s|ing)? together)\b)");
  static const ActivityPattern kBody(
      R"(\b(?:cent(?:er|re)s?|networks?|partnerships?|partners|members|coalitions?|collaborator(?:y|ies)|federations?|organi[sz]ations?|institutes?|alliances?|joint ventures?|cooperatives?|collaborative)\b)");
  static const ActivityPattern kGoverned(
      R"(\b(?:director|steering committee|governing board|board|council|executive committee|charter|secretariat|member \w+|members will|all members|its members|dues|(?:shared|common) cores?|cores (?:for|in)|pilot (?:grants|funding|funds|projects|awards|round)|affiliates|working groups|leadership team|joint office|coordinating office|advisory board)\b)");
  static const ActivityPattern kPartners(
      R"(\b)" + kCountWord +
      R"((?: [\w-]+){0,3} (?:universities|campuses|institutions|laboratories|hospitals|schools|clinics|sites|colleges|cities|programs|nations|agencies|departments)\b)");
  // The rarer words first: most sentences name no governance and no partners.
  const bool governed = kGoverned.in(lower);
  if (!governed && !kPartners.in(lower)) return false;
  const bool body = kBody.in(lower);
  if (body && governed) return true;
  return (body || governed) && kPartners.in(lower) && kForms.in(lower);
}

// ---- research stated

bool statesResearch(std::string_view lower) {
  static const ActivityPattern kResearch(
      R"(\b(?:whether|hypothes\w*|we posit|we predict|predict(?:s|ed|ing)? (?:how|whether|that|which|the)|research questions?|we ask|asks? (?:how|why|what|whether|which)|theor(?:y|ies|etical)|conjectur\w*|specific aims?|aims? (?:1|2|3|4|one|two|three|four|i|ii|iii|iv)\b|(?:first|second|third) aim|(?:aim|aims|aimed|objective|objectives|goal|purpose)(?: [\w-]+){0,5} (?:understand|determine|identify|test|measure|quantify|characteri[sz]e|elucidate|examine|investigate|reveal|explain|assess|estimate|predict|map|uncover|discover|compare|define)|test(?:s|ed|ing)? (?:whether|if|how|why|for|it|them|candidates|the (?:hypothes\w*|prediction|idea|theory|role|effect|model|mechanism))|investigat\w*|quantif\w*|characteri[sz](?:e|es|ed|ing)|elucidat\w*|examin(?:e|es|ed|ing)|measur(?:e|es|ed|ing)|measurements? of|estimat(?:e|es|ed|ing)|determin(?:e|es|ed|ing)|identif(?:y|ies|ied|ying)|understand(?:ing)?|reveal\w*|uncover\w*|discover\w*|analy[sz](?:e|es|ed|ing)|model(?:s|ed|led|ing|ling)? (?:how|the|whether)|compar(?:e|es|ed|ing)|infer|simulat(?:e|es|ed|ing)|simulations? (?:of|to|show)|sequenc(?:e|es|ed|ing)|prove|proofs?|lower bounds?|experiments|experimental\w*|an experiment|the experiment|experiment (?:on|in|with|to|that|where|using)|randomi[sz]ed|clinical trials?|trial (?:in|of|with)|cohort study|case-control|fieldwork|field (?:work|study|studies)|observations? of|we (?:will )?(?:observe|record|study|explore|model|simulate|map|sample|monitor|image)|data (?:from|on)|map(?:s|ped|ping)? (?:the|how)|mechanisms? (?:of|by|that|underlying)|role of|effects? (?:of|on)|(?:this|the|our) (?:study|research) (?:will )?(?:asks|shows|tests|examines|explores)|research (?:on|into|to))\b|\?$)");
  // Engineering and computing state their research as what they design,
  // derive or demonstrate.
  static const ActivityPattern kDesigned(
      R"(\b(?:(?:we|this project|the project|this research|the proposed (?:research|work|project)|this work|the team|researchers) (?:will |also |further |then )?(?:develops?|designs?|fabricates?|synthesi[sz]es?|engineers?|devises?|derives?|formulates?|proves?|demonstrates?|introduces?|invents?|tackles?|addresses|explores?|establishes|creates?)|by (?:developing|designing|deriving|engineering)|will be (?:designed|developed|fabricated|synthesi[sz]ed|derived)|(?:goal|aim|objective)s?(?: [\w-]+){0,5} (?:develop|design|enable|create|demonstrate|extract|invent|engineer|advance)|novel(?: [\w-]+)? (?:techniques?|methods?|approach\w*|frameworks?|algorithms?|models?|materials?|architectures?|designs?|strateg\w*|mechanisms?)|new (?:techniques?|methods?|algorithms?|theory|theories|models?|materials?|architectures?))\b)");
  return kResearch.in(lower) || kDesigned.in(lower);
}

SentenceActivity sentenceActivity(std::string_view lower) {
  SentenceActivity a;
  // A sentence that tests whether something works, or what it does, is
  // research on it however much it names: training tested as an
  // intervention, networks of mentors studied. One measuring or surveying
  // the firms it names is research on them.
  if (!testsSomething(lower)) {
    if (formsACentre(lower))
      a.Proposes = Family::Center;
    else if (sharesOrRunsEquipment(lower))
      a.Proposes = Family::Infrastructure;
    else if (!studiesWhatItNames(lower) && runsACompany(lower))
      a.Proposes = Family::Commercial;
    else if (trainsPeople(lower))
      a.Proposes = Family::Education;
    else if (preparesACareer(lower))
      a.Proposes = Family::Career;
  }
  a.StatesResearch = !a.Proposes && statesResearch(lower);
  return a;
}

// One sentence as the reading needs it: lower-cased, its phrases, and the
// mechanism it names when it names a programme or an activity code.
struct Sentence {
  std::string Lower;
  std::vector<NamedPhrase> Named;
  std::optional<Naming> Names;
  SentenceActivity Does;
};

Sentence readSentence(std::string_view text) {
  Sentence s;
  s.Lower = loweredForPhrases(text);
  s.Named = namedPhrases(s.Lower);
  s.Does = sentenceActivity(s.Lower);
  const bool namesProgramme =
      std::any_of(s.Named.begin(), s.Named.end(), [](const NamedPhrase& n) { return n.Programme; });
  if (namesProgramme) s.Names = mechanismNamedIn(s.Lower);
  return s;
}

std::vector<Sentence> readSentences(std::string_view text) {
  std::vector<Sentence> out;
  for (const std::string& s : ideaMatchSentenceSplit(text)) out.push_back(readSentence(s));
  return out;
}

// Whether a text studies funding (a programme's effect, awards near a
// threshold): worked out only for a text that names a programme or code it
// does not state as its own, the only one it changes.
bool textStudiesFunding(const std::vector<Sentence>& sentences) {
  const bool namesAnother = std::any_of(sentences.begin(), sentences.end(),
                                        [](const Sentence& s) { return s.Names && !s.Names->Own; });
  return namesAnother && std::any_of(sentences.begin(), sentences.end(),
                                     [](const Sentence& s) { return studiesFunding(s.Lower); });
}

// Where a text names its mechanism: a call's title, an idea's opening.
constexpr std::size_t kNamingSentences = 3;

// The mechanism a text names in its opening sentences. A text that studies
// funding names only what it states as its own application: the programmes
// and codes it names are its subject.
std::optional<Family> namedFamily(const std::vector<Sentence>& sentences, bool fundingStudied) {
  std::vector<Naming> opening;
  for (std::size_t i = 0; i < std::min(sentences.size(), kNamingSentences); ++i)
    if (sentences[i].Names) opening.push_back(*sentences[i].Names);
  if (opening.empty()) return std::nullopt;
  if (!fundingStudied || opening.front().Own) return opening.front().Of;
  const auto own =
      std::find_if(opening.begin(), opening.end(), [](const Naming& n) { return n.Own; });
  return own == opening.end() ? std::nullopt : std::optional<Family>(own->Of);
}

// The text's title: its first line when it is a line of its own, with no
// sentence ending in it (a call's title, an idea pasted under its title).
std::string_view titleLine(std::string_view text) {
  const std::string_view first = trimSpaceView(text.substr(0, text.find('\n')));
  if (first.empty() || std::string_view(".!?").find(first.back()) != std::string_view::npos)
    return {};
  for (std::size_t at = first.find_first_of(".!?"); at != std::string_view::npos;
       at = first.find_first_of(".!?", at + 1)) {
    if (at + 2 < first.size() && first[at + 1] == ' ' && first[at + 2] >= 'A' &&
        first[at + 2] <= 'Z')
      return {};
  }
  return first;
}

// What a text states it applies for, and the code it states it by: what its
// title states, else its first statement (`lower`, the whole text
// lower-cased).
std::optional<std::pair<Family, std::string>> appliedFor(std::string_view text,
                                                         std::string_view lower) {
  // The statement's code points into the text it was read from.
  const std::string title = loweredForPhrases(titleLine(text));
  std::optional<Statement> stated;
  if (!title.empty() && !mentionsEarlierAward(title)) stated = titleStatement(title);
  if (!stated) {
    const std::vector<Statement> all = textStatements(lower);
    const auto applied =
        std::find_if(all.begin(), all.end(), [](const Statement& s) { return !s.OwnedOnly; });
    if (applied != all.end()) stated = *applied;
  }
  if (!stated) return std::nullopt;
  return std::pair{stated->Of, toUpperUnicode(stated->Code)};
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

bool trainingOrCareer(Family f) { return f == Family::Education || f == Family::Career; }

// The family a sentence votes for: `f`, what its phrases speak for, except
// that a sentence studying the students, trainees, careers or firms it names
// speaks for research, and so does one naming a programme or activity code
// that it does not state as its own when it, or the text it is part of,
// studies funding ("Early career development awards and the productivity of
// physician-scientists" before "we will estimate the effect of receiving an
// award"; but "Our REU Site will measure the outcomes of its students" is an
// REU site's).
Family sentenceVote(const Sentence& s, Family f, bool fundingStudied) {
  if (!trainingOrCareer(f) && f != Family::Commercial) return f;
  if (s.Names) {
    if (s.Names->Own) return f;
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

// What the text's sentences say it does: research stated, activities of
// other kinds proposed. A text that proposes more than it states research,
// and neither states nor names a mechanism nor reads as one by its phrases,
// reads as the kind it proposes most (research words in other senses, "a
// campus research data system", do not make it research).
void readWhatTheTextDoes(ideaMatchMechanismReading& r, const std::vector<Sentence>& sentences) {
  int research = 0;
  for (const Sentence& s : sentences) {
    research += s.Does.StatesResearch;
    if (s.Does.Proposes) r.Activities[*s.Does.Proposes] += 1;
  }
  r.StatesResearch = research > 0;
  if (r.Stated || r.Family.value_or(Family::Research) != Family::Research) return;
  const Family proposed = dominantFamily(r.Activities);
  if (r.Activities[proposed] <= research) return;
  r.Family = proposed;
  r.WeakLeaning.reset();
}

std::string withArticle(Family f) {
  const std::string_view name = ideaMatchMechanismFamilyName(f);
  const bool vowel = std::string_view("aeiou").find(name.front()) != std::string_view::npos;
  return std::string(vowel ? "an " : "a ") + std::string(name);
}

std::string familyName(Family f) { return std::string(ideaMatchMechanismFamilyName(f)); }

std::string mismatchText(Family call, Family idea) {
  return "The opportunity is primarily " + withArticle(call) +
         " mechanism, while the pasted idea reads primarily as " + familyName(idea) +
         ". This is a program-purpose issue, not merely a keyword issue.";
}

std::string partialText(Family call, Family idea) {
  return "The opportunity is primarily " + withArticle(call) +
         " mechanism, and the pasted idea leans in part toward " + familyName(idea) +
         ", so the mechanism is a partial fit.";
}

ideaMatchMechanismFit sameMechanism(Family f) {
  return {88, "The proposed activity and the opportunity use the same primary mechanism: " +
                  familyName(f) + "."};
}

ideaMatchMechanismFit researchMechanism() {
  return {90,
          "The opportunity is structured primarily around research rather than a "
          "training, infrastructure, or commercialization mechanism."};
}

// A research call and an idea that states it applies for another mechanism
// ("This K01 resubmission", "REU Site: ..."): the research it proposes fits
// in part, and the card says why among its concerns.
ideaMatchMechanismFit statedAgainstResearch(const ideaMatchMechanismReading& idea,
                                            Family ideaFamily) {
  const std::string applied = idea.StatedCode.empty() ? withArticle(ideaFamily) + " mechanism"
                                                      : "a " + idea.StatedCode + ", " +
                                                            withArticle(ideaFamily) + " mechanism";
  return {72,
          "The opportunity is primarily a research mechanism, while the pasted idea states that "
          "it applies for " +
              applied + ", so the mechanism is a partial fit.",
          true};
}

// A call that reads as research by its text and whose title names a centre,
// a facility or a fellowship.
std::optional<ideaMatchMechanismFit> titledCall(const ideaMatchMechanismReading& idea,
                                                Family ideaFamily,
                                                const ideaMatchMechanismReading& opp) {
  if (!opp.TitleFamily) return std::nullopt;
  const Family titled = *opp.TitleFamily;
  if (idea.TitleFamily == titled || ideaFamily == titled || idea.WeakLeaning == titled)
    return sameMechanism(titled);
  if (idea.AppliesFor && ideaFamily != Family::Research) return std::nullopt;
  return ideaMatchMechanismFit{72, "The opportunity funds " + withArticle(titled) +
                                       " mechanism, as its title says; the research the idea "
                                       "proposes fits it when proposed in that form."};
}

// A research call takes every idea as research (90) but one that states it
// applies for another mechanism, which fits in part (72): no idea is capped
// by a research call.
ideaMatchMechanismFit researchCall(const ideaMatchMechanismReading& idea, Family ideaFamily,
                                   const ideaMatchMechanismReading& opp) {
  if (std::optional<ideaMatchMechanismFit> titled = titledCall(idea, ideaFamily, opp))
    return *titled;
  if (idea.AppliesFor && ideaFamily != Family::Research)
    return statedAgainstResearch(idea, ideaFamily);
  return researchMechanism();
}

// The family of the call's kind that an idea speaks of by a phrase or an
// activity it proposes: the call's own, or for a training call its sibling
// (education and career).
std::optional<Family> kindSpokenOf(Family call, const ideaMatchMechanismReading& idea) {
  for (const ideaMatchMechanismProfile* p : {&idea.Phrases, &idea.Activities}) {
    if ((*p)[call] > 0) return call;
    if (call == Family::Education && p->Career > 0) return Family::Career;
    if (call == Family::Career && p->Education > 0) return Family::Education;
  }
  return std::nullopt;
}

// An idea that states no research and reads as no other mechanism: nothing
// it says is held against a call.
bool unknownKind(const ideaMatchMechanismReading& idea) {
  return !idea.Stated && !idea.StatesResearch &&
         idea.Family.value_or(Family::Research) == Family::Research;
}

// A call of another mechanism than research and an idea of another kind
// that does not lean to it: a partial fit when the idea speaks of the call's
// kind by one phrase or activity (70 for a centre or a career call, 72 for
// the others), or states neither research nor another kind; else a
// program-purpose issue. The sentence names the reading it used.
ideaMatchMechanismFit otherKindCall(Family call, Family ideaFamily,
                                    const ideaMatchMechanismReading& idea) {
  const std::optional<Family> spoken = kindSpokenOf(call, idea);
  const bool unknown = unknownKind(idea);
  const std::string opening = "The opportunity is primarily " + withArticle(call) + " mechanism";
  if (!spoken && unknown) {
    return {72, opening +
                    "; the pasted idea states no research question, test or measurement and "
                    "proposes no other activity, so the mechanism is not held against it."};
  }
  if (!spoken) return {30, mismatchText(call, ideaFamily)};
  const std::int64_t score = call == Family::Center || call == Family::Career ? 70 : 72;
  const std::string reading = unknown ? "which states no research of its own"
                                      : "which reads primarily as " + familyName(ideaFamily);
  return {score, opening + ", and the pasted idea, " + reading + ", also speaks of " +
                     familyName(*spoken) + ", so the mechanism is a partial fit."};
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
  const std::string lower = loweredForPhrases(text);
  r.Phrases = profileOf(namedPhrases(lower));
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
  const std::optional<std::pair<Family, std::string>> applied = appliedFor(text, lower);
  const std::optional<Family> named = namedFamily(sentences, studied);
  r.AppliesFor = applied.has_value();
  r.Stated = applied || named;
  if (applied) {
    r.Family = applied->first;
    r.StatedCode = applied->second;
  } else if (named) {
    r.Family = named;
  } else if (anyPhrase(r.Phrases)) {
    const Family most = dominantFamily(r.Votes);
    const bool weak = most != Family::Research && !leanings.leansTo(most);
    r.Family = weak ? Family::Research : most;
    // A business named or studied is no business's project: research on
    // startups or commercial fisheries keeps no leaning to small-business calls.
    if (weak && most != Family::Commercial) r.WeakLeaning = most;
  }
  readWhatTheTextDoes(r, sentences);
  return r;
}

std::string ideaMatchOpportunityMechanismText(const Opportunity& o) {
  return o.Title + "\n\n" + o.Synopsis;
}

ideaMatchMechanismFit ideaMatchMechanismCompatibility(const ideaMatchMechanismReading& idea,
                                                      const ideaMatchMechanismReading& opp) {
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
  if (ideaFamily == call) return sameMechanism(call);
  // A leaning is too little to make research another kind: an idea that
  // reads as research fits a call of what it leans to in part.
  if (leaning == call)
    return idea.StatesResearch ? ideaMatchMechanismFit{72, partialText(call, leaning)}
                               : sameMechanism(call);
  // An idea whose title names what the call funds ("Institute for Pure and
  // Applied Mathematics" against research institutes) fits it in part.
  if (idea.TitleFamily == call) {
    return {70, "The opportunity is primarily " + withArticle(call) +
                    " mechanism, and the pasted idea's title names one, so the mechanism is a "
                    "partial fit."};
  }
  // Education and career proposals are one kind, training: one, or a
  // leaning to one, fits a call of the other in part (a postdoc's mentored
  // transition against a K99/R00, a doctoral traineeship against a
  // fellowship).
  if (sameKind(leaning, call)) return {72, partialText(call, leaning)};
  return otherKindCall(call, ideaFamily, idea);
}

ideaMatchMechanismFit ideaMatchMechanismCompatibility(std::string_view abstract,
                                                      const Opportunity& o) {
  return ideaMatchMechanismCompatibility(
      ideaMatchReadMechanism(abstract),
      ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(o)));
}

}  // namespace orvanta
