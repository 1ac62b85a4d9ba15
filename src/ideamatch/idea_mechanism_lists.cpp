#include "ideamatch/idea_mechanism_lists.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace orvanta::mechanism {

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
       stem("classroom"), stem("pedagog"), stem("summer institute"), stem("coaching"),
       stem("bootcamp"), stem("boot camp"), stem("apprentice"), stem("upskill"),
       stem("reskill"), stem("course-based"), stem("internship"), {"lab rotations"},
       {"laboratory rotations"}, {"tutoring"}, {"summer bridge"}},
      {{"infrastructure"}, {"instrumentation"}, {"equipment"}, {"facility"}, {"facilities"},
       {"instrument acquisition"}, {"equipment acquisition"}, {"acquisition of a"},
       {"acquisition of an"}, {"acquire a"}, {"acquire an"}, {"purchase a"}, {"purchase an"},
       {"purchase of a"}, {"purchase of an"}, stem("renovat"), stem("cyberinfrastructure"),
       stem("shared resource"), stem("core facilit"), stem("shared instrument"), {"shared by"},
       {"shared among"}, {"multi-user"}, stem("user facilit"), {"open to users"},
       {"trains users"}, {"support users"}, {"imaging core"}, {"research computing"},
       {"computing cluster"}, {"gpu cluster"}, {"field station"}, {"instrument development"},
       stem("new instrument"), {"novel instrument"}, stem("instrument capable"),
       {"install a"}, {"install an"}, {"install the"}, {"installed in"}, {"installing a"},
       {"installing an"}, {"installing the"}, {"upgrade the"}, {"upgrade our"},
       {"upgrading the"}, {"upgrading a"}, {"upgrading our"}, {"operate the"}, {"operate it"},
       {"operated by"}, {"for use by"}, stem("regional resource"), stem("staff scientist"),
       {"fee-based"}, {"fee-for-service"}, {"buy a"}, {"buy an"}, {"gpu system"},
       stem("high-performance computer"), stem("marine station"), stem("biological station")},
      {stem("commercial"), stem("small business"), stem("startup"), stem("start-up"),
       {"technology transfer"}, {"phase i sbir"}, {"phase ii sbir"}, stem("sbir phase"),
       {"to market"}, stem("market opportunit"), {"customer discovery"}, stem("spin-off"),
       stem("spinoff"), stem("spinout"), stem("spin-out"), {"new venture"},
       {"scale up production"}, {"scaling up production"}, {"pilot line"},
       stem("pilot manufactur"), stem("distributor"), {"paying buyers"}, {"paying customers"},
       {"first customers"}, {"potential customers"}, stem("sales contract"),
       stem("supply agreement"), stem("founding a company"), {"our company"}},
      {{"career development"}, {"early career"}, {"early-career"}, stem("young investigator"),
       stem("fellowship"), {"postdoctoral"}, {"postdoc"}, {"postdocs"},
       stem("doctoral student"), stem("trainee"), {"protected time"}, {"protected research time"},
       stem("didactic"), {"junior faculty"}, {"tenure-track"}, stem("transition to independen"),
       stem("transition to an independent"), stem("doctoral candidate"),
       stem("independent investigator")},
      {stem("research center"), stem("research centre"), {"center of excellence"},
       stem("coordinating center"), stem("resource center"), stem("core center"),
       {"centers program"}, {"consortium"}, {"consortia"}, {"hub"}, {"hubs"},
       stem("multi-institution"), stem("research institute"), {"administrative core"},
       {"data core"}, {"an alliance"}, {"the alliance"}, {"a collaborative"},
       {"the collaborative"}, {"coordinating unit"}, {"seed projects"}, stem("trial network"),
       stem("establish a center"), stem("establishing a center"), {"the center will"},
       {"clinical centers"}},
  }};
  return phrases;
}
// clang-format on

// Programme names, which count as phrases of their family anywhere and
// state a mechanism where a text applies for them.
// clang-format off
const std::array<Phrases, kFamilies>& programmeNames() {
  static const std::array<Phrases, kFamilies> names = {{
      {},
      {stem("research experiences for undergraduate"),
       stem("research experience for undergraduate"), {"reu"}, stem("reu site"),
       stem("research experiences for teacher"), stem("research training group"),
       scientificAcronym("rtg"), stem("research traineeship"), scientificAcronym("nrt"),
       scientificAcronym("ires"),
       {"international research experiences for students"}, {"s-stem"}, acronym("noyce"),
       {"scholarships in stem"}, {"cybercorps"}, stem("research education program"),
       {"cybertraining"}, {"training-based workforce development"}},
      {{"major research instrumentation"}, {"cc*"}, {"campus cyberinfrastructure"},
       stem("shared instrumentation grant"), stem("instrumentation grant")},
      {{"sbir"}, {"sttr"}, {"small business innovation research"},
       {"small business technology transfer"}, {"partnerships for innovation"}, acronym("pfi"),
       {"i-corps"}, {"innovation corps"}},
      {stem("postdoctoral research fellowship"), stem("postdoctoral fellowship"),
       stem("graduate research fellowship"), stem("graduate fellowship"), {"grfp"},
       acronym("pathway to independence"), stem("career development award"),
       stem("career transition award"), stem("predoctoral fellowship"),
       stem("individual fellowship")},
      {stem("engineering research center"), acronym("erc"), acronym("ercs"),
       stem("science and technology center"), stem("ai institute"), {"research institutes"},
       {"centers of excellence"}, {"research centers"}, {"global centers"},
       stem("materials research science and engineering center")},
  }};
  return names;
}

// The phrases of a title that name the thing a call funds, when it is not
// research (a centre, hub, facility, fellowship, traineeship, dissertation
// grant, or capacity to broaden participation). Whole words, so
// "Human-Centered Computing" and "Facilitating Research" name nothing, and
// "Engineering for Civil Infrastructure" (a research programme about
// infrastructure) neither.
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

std::span<const std::string_view> neutralPhrases() { return kNeutralPhrases; }

// The words an NIH title writes beside its own activity code: "(Parent R01
// Clinical Trial Optional)", "(R21 CT Not Allowed)", "(K18 Independent Basic
// Experimental Studies with Humans Required)".
const Phrases& nihTitleWords() {
  static const Phrases kWords = {
      {"clinical trial optional"},
      {"clinical trials optional"},
      {"clinical trial required"},
      {"clinical trials required"},
      {"clinical trial not allowed"},
      {"clinical trials not allowed"},
      {"ct optional"},
      {"ct required"},
      {"ct not allowed"},
      {"studies with humans required"},
      {"studies with human required"},
  };
  return kWords;
}

// Words of a sentence that speaks of funding: a grant, an award, a
// programme, an application, or an NIH title's own words (a clinical trial
// as such is research), and `more`.
Phrases fundingWordsAnd(Phrases more) {
  Phrases words = {{"grant"},
                   {"grants"},
                   {"award"},
                   {"awards"},
                   {"program"},
                   {"programs"},
                   {"programme"},
                   applying("application"),
                   applying("applications"),
                   {"proposal"},
                   {"funding"},
                   {"resubmission"},
                   {"renewal"}};
  words.insert(words.end(), nihTitleWords().begin(), nihTitleWords().end());
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// The mechanism of an NIH activity code ("r01", "k99", "t32") of the closed
// list of the codes the catalogue's calls use, if it states one. A token
// only shaped like one (a residue "K63", a keratin "K14", a diagnosis "K50")
// is none.
std::optional<Family> activityCodeFamily(std::string_view code) {
  static constexpr std::array<std::string_view, 16> kResearch = {
      "r01", "r03", "r15", "r21", "r33", "r34", "r35", "r37",
      "r56", "r61", "u01", "ug3", "uh3", "p01", "dp1", "dp2"};
  static constexpr std::array<std::string_view, 8> kTraining = {"t32", "t34", "t35", "t90",
                                                                "d43", "r25", "r38", "ue5"};
  // Fellowships and career awards; the K00 is the second phase of an F99/K00.
  static constexpr std::array<std::string_view, 20> kCareer = {
      "f30", "f31", "f32", "f33", "f99", "r00", "k00", "k01", "k02", "k07",
      "k08", "k12", "k18", "k22", "k23", "k24", "k25", "k32", "k43", "k99"};
  static constexpr std::array<std::string_view, 6> kSmallBusiness = {"r41", "r42", "r43",
                                                                     "r44", "u43", "u44"};
  static constexpr std::array<std::string_view, 4> kCenters = {"p20", "p30", "p50", "u54"};
  if (isOneOf(code, kResearch)) return Family::Research;
  if (isOneOf(code, kTraining)) return Family::Education;
  if (isOneOf(code, kCareer)) return Family::Career;
  if (isOneOf(code, kSmallBusiness)) return Family::Commercial;
  if (isOneOf(code, kCenters)) return Family::Center;
  if (code == "s10") return Family::Infrastructure;
  return std::nullopt;
}

}  // namespace orvanta::mechanism
