#pragma once

// The funding mechanism a text speaks for (research, education, infrastructure,
// commercialization, career, center) and how well an idea's mechanism suits a
// call's. An idea and a call are read by one procedure, so a call's own text
// pasted as the idea reads as the call does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "refresh/opportunity_records.hpp"

namespace orvanta {

// In tie order: research first.
enum class ideaMatchMechanismFamily {
  Research,
  Education,
  Infrastructure,
  Commercial,
  Career,
  Center
};

// "research", "education/workforce", "infrastructure/equipment",
// "commercialization", "career/fellowship" or "center/consortium".
std::string_view ideaMatchMechanismFamilyName(ideaMatchMechanismFamily f);

// A count per family.
struct ideaMatchMechanismProfile {
  double Research = 0, Education = 0, Infrastructure = 0, Commercial = 0, Career = 0, Center = 0;

  double& operator[](ideaMatchMechanismFamily f);
  double operator[](ideaMatchMechanismFamily f) const;
};

// How many distinct phrases of each family the text holds. Phrases are whole
// words: "sbir" is not found in "SBIRT" nor "product" in "reproductive".
// Words that name a mechanism only in some phrases count only there
// ("equipment acquisition", not "HIV acquisition"; "informal learning", not
// how animals learn; "research institutes", not the National Cancer
// Institute), and learning and training as computing techniques ("machine
// learning", "training data") or as the research's own topic ("interval
// training", "museum specimens", "teaching hospitals") name no mechanism. An
// NIH activity code of the closed list of the catalogue's codes counts as a
// phrase of its mechanism (R01 research, T32 and R25 training, K and F awards
// career, R43/R44 small business, P30/P50 centers, S10 equipment) where it is
// used as a code: for what is applied for, never cited with a grant's serial
// number, and never a token only shaped like one ("lysine 63 (K63)", "keratin
// K12", "depression (ICD-10 F32)", "P30 mice").
ideaMatchMechanismProfile ideaMatchMechanismFeatures(std::string_view text);

struct ideaMatchMechanismReading {
  ideaMatchMechanismProfile Phrases;  // ideaMatchMechanismFeatures of the whole text
  ideaMatchMechanismProfile Votes;    // sentences speaking for each family
  // None when the text names no mechanism at all.
  std::optional<ideaMatchMechanismFamily> Family;
  // The text names its mechanism in one of its first three sentences, where
  // a call's title and an idea's opening stand, by an activity code used as
  // one or a programme's full name ("Mathematical Sciences Postdoctoral
  // Research Fellowships", "(R01 Clinical Trial Optional)"), or states
  // anywhere what it applies for (AppliesFor). A code cited with a grant's
  // serial number ("(K08 HL123456)", "(K99/R00 HL145678)") names nothing,
  // nor does a sentence about an award held before ("building on my K01
  // award"), nor a text that studies funding ("we will estimate the effect
  // of SBIR awards") by the programmes and codes it does not state as its
  // own. The family of a text that names its mechanism is that mechanism.
  bool Stated = false;
  // The text states what it applies for, in one of the few closed forms
  // about the text itself (idea_statement.hpp): its authors or the text
  // applying for, seeking or requesting the mechanism ("We are applying for
  // a K99/R00", "Funding is requested through the K99/R00 mechanism"), "this",
  // "our", "the present" or "the proposed" application of the mechanism as
  // the subject of a present clause ("This K01 resubmission responds", "This
  // is a K01 resubmission"), or a title line ending with its bracketed code
  // or naming it with "Clinical Trial". Nothing else states anything: an
  // application past, negated or another's, a code naming a kind of another
  // noun or followed by a verb or a conjunction, an award held, a programme
  // studied, a sentence ending in a bracketed abbreviation. Only such a
  // statement makes a research call a partial fit.
  bool AppliesFor = false;
  // The activity code the text states it applies for, upper-cased ("K01");
  // empty when it states a programme's name or nothing.
  std::string StatedCode;
  // What the first sentence, a call's title, names as the thing funded: a
  // centre or hub, a facility or research infrastructure, a fellowship or a
  // dissertation grant, a traineeship. None when it names none.
  std::optional<ideaMatchMechanismFamily> TitleFamily;
  // The mechanism the sentences lean to when they never speak of it as what
  // is funded and name it by one word only, or only by words the text
  // studies ("classrooms", "hub neurons", "a bacterial consortium", "we will
  // survey teachers"): too little to read the text as that mechanism, which
  // then reads as research, but still counted against a call of that
  // mechanism or one titled as it. Never commercialisation: a business named
  // or studied is no business's project.
  std::optional<ideaMatchMechanismFamily> WeakLeaning;
  // The text states research of its own in a sentence: a question, a
  // hypothesis, an aim, a test or a measurement of what it studies. Research
  // is a reading a text earns: one that names research ("a campus research
  // data system") but states none is unknown, and no call of another
  // mechanism caps it.
  bool StatesResearch = false;
  // Sentences proposing each kind of activity as the text's own, in any
  // words: equipment replaced or shared and systems built and run for others
  // ("replace them with a light-sheet microscope that every laboratory can
  // book", "build and operate a data system that thirty groups use"), a
  // company founded or selling ("enroll ten paying clinics"), people trained
  // ("240 nurses in hands-on workshops"), a centre formed ("a steering
  // committee and pilot grants"). A text whose proposals outnumber the
  // sentences stating research reads as the kind it proposes most, unless it
  // states or names another; one that states more research speaks of the
  // kinds it proposes, so their calls take it in part.
  ideaMatchMechanismProfile Activities;
};

// The mechanism a text speaks for. A mechanism stated outright decides.
// Otherwise every sentence votes for the family with the most phrases in it,
// a sentence without any for research (abstracts describe their science
// without saying "research"), education winning a tie with research (a
// sentence that names students or training as often as research is about
// research training), and a sentence that studies the people, firms or
// programmes it names for research; the family with the most votes wins,
// research first, unless its sentences name it too weakly (see WeakLeaning).
ideaMatchMechanismReading ideaMatchReadMechanism(std::string_view text);

// What is read of a call: its title, a blank line and its synopsis, the way a
// user pastes a call into the idea box.
std::string ideaMatchOpportunityMechanismText(const Opportunity& o);

// The mechanism score, the sentence that explains it, and whether the card
// shows that sentence among its concerns (below 45, and for an idea that
// states another mechanism against a research call).
struct ideaMatchMechanismFit {
  std::int64_t Score = 0;
  std::string Text;
  bool Concern = false;
};

// The mechanism score of an idea against a call. A research call takes
// every idea as research (90), but one that states it applies for another
// mechanism, which fits in part (72) with the statement named among the
// card's concerns: no research call caps an idea. A call whose title names
// the thing it funds (a centre, a facility, a fellowship) is described as
// that, and takes a research idea in part. A call of another mechanism takes
// an idea of its kind, or leaning to it, as the same mechanism (88);
// education and career are one kind, so an idea of one, or leaning to one,
// fits a call of the other in part (72). An idea of another kind fits in part
// when it speaks of the call's kind or its training sibling by one phrase or
// proposes an activity of it (70 for a centre or career call, 72 for the
// others); only an idea that reads as research by stating it, or as another
// kind, and speaks of none of the call's is a program-purpose issue (30): an
// idea that states neither research nor another activity is unknown and fits
// in part (72). No call of another mechanism than research is the same
// mechanism as an idea that reads as research: a leaning to the call's kind
// fits in part. Below 50 the sentence names a program-purpose issue; above,
// it never does.
ideaMatchMechanismFit ideaMatchMechanismCompatibility(const ideaMatchMechanismReading& idea,
                                                      const ideaMatchMechanismReading& opp);
ideaMatchMechanismFit ideaMatchMechanismCompatibility(std::string_view abstract,
                                                      const Opportunity& o);

}  // namespace orvanta
