/*
 * Pins how a program label is read from free text, from a title, from a program field and from
 * whole records. Most tests run a table of cases and name the failing row through the streamed
 * case name. The title and field tests pass the sponsor key by hand, while the last test starts
 * from records, whose sponsor names have to lead to the same keys. An empty string stands for no
 * label throughout.
 */
#include "matching/program_label.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

TEST(ProgramLabel, OfficialNamesIgnoreCasePunctuationAndAmpersand) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // Both dash characters and the underscore separate words just as a space does. The last row
  // lacks the final "s" of "Systems" and so finds nothing.
  const Case cases[] = {
      {"Ampersand", "Secure & Trustworthy Cyberspace (SaTC)", "satc"},
      {"EnDash", "Cyber\u2013Physical Systems", "cps"},
      {"EmDash", "Cyber\u2014Physical Systems", "cps"},
      {"Underscore", "Major_Research_Instrumentation", "mri"},
      {"StemmedCyberlearning", "Cyberlearning and Future Learning Technologies", "cyberlearning"},
      {"TableOrderFirstWins", "Rapid Response Research in Expeditions in Computing", "rapid"},
      {"PhraseMustBeWhole", "Cyber Physical System", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(officialProgramAliasLabel(c.text), c.want) << c.name;
}

TEST(ProgramLabel, WordsAndAcronymsMapToLabels) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // A label need not be the matched word itself: the singular "Expedition" gives "expeditions".
  // With two candidates in one text, the earlier wins, so "an MRI or CAREER" gives "mri".
  const Case cases[] = {
      {"Acronym", "career", "career"},
      {"SingularExpedition", "Expedition", "expeditions"},
      {"MixedCaseAcronym", "EPSCoR", "epscor"},
      {"OtherMatchesComeBackLowerCased", "SBIR", "sbir"},
      {"PippAsIs", "pipp", "pipp"},
      {"WholeWordOnly", "careers", ""},
      {"FirstMatchInText", "an MRI or CAREER", "mri"},
      {"Nothing", "adaptive control", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(programLabel(c.text), c.want) << c.name;
}

TEST(ProgramLabel, StrictTitleLabel) {
  struct Case {
    const char* name;
    std::string title;
    std::string sponsorKey;
    std::string want;
  };
  // Colons cut a title into segments, and the text after the last colon is the title proper. The
  // limits are tested from both sides: seven words before the first colon let the scan reach
  // CAREER and eight end it, and CAREER counts as the fourth segment but not as the fifth. The
  // sponsor key matters for some labels only: under "doe" CAREER gives nothing while SBIR still
  // gives "sbir".
  const Case cases[] = {
      {"CareerSegmentUnderNsf", "CAREER: Adaptive control of soft robots", "nsf", "career"},
      {"NsfLabelUnderOtherSponsor", "CAREER: Adaptive control of soft robots", "doe", ""},
      {"GenericSegmentSkipped", "Collaborative Research: EAGER: Quantum links", "nsf", "eager"},
      {"SegmentWithProgramWord", "MRI Program: Acquisition of a microscope", "nsf", "mri"},
      {"SbirPhaseIsNoLabel", "SBIR Phase I: Low-cost sensors", "nsf", ""},
      {"SbirUnderAnySponsor", "SBIR: Low-cost sensors", "doe", "sbir"},
      {"OfficialNameInSegment", "Secure & Trustworthy Cyberspace: Private sets", "nsf", "satc"},
      {"EightWordSegmentStopsScan",
       "One two three four five six seven eight: CAREER: Adaptive control", "nsf", ""},
      {"SevenWordSegmentDoesNot", "One two three four five six seven: CAREER: Adaptive control",
       "nsf", "career"},
      {"OnlyFirstFourSegments", "A: B: C: D: CAREER: Adaptive control", "nsf", ""},
      {"FourthSegmentExamined", "A: B: C: CAREER: Adaptive control", "nsf", "career"},
      {"LastSegmentIsNotExamined", "Adaptive control: CAREER", "nsf", ""},
      {"NoColonOfficialNameWhole", "Faculty Early Career Development Program (CAREER)", "nsf",
       "career"},
      {"NoColonLeadingWordWithAward", "CAREER Award for young faculty", "nsf", "career"},
      {"NoColonLeadingWordAlone", " (STTR). ", "doe", "sttr"},
      {"NoColonLeadingWordThenOtherWord", "CAREER development of sensors", "nsf", ""},
      {"LeadingWordNeedsTwoCapitals", "Career award for young faculty", "nsf", ""},
      {"SbirPhaseWholeTitle", "SBIR Phase I", "nsf", ""},
      {"Empty", "   ", "nsf", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strictTitleProgramLabel(c.title, c.sponsorKey), c.want) << c.name;
  }
}

TEST(ProgramLabel, ExplicitProgramFieldLabel) {
  struct Case {
    const char* name;
    std::string field;
    std::string sponsorKey;
    std::string want;
  };
  // A field is stricter than free text: next to the acronym only words such as "Program" or
  // "Grant" may stand, so "SBIR_Phase_II" gives nothing. Four words are already too many, even
  // when the extra ones are all of that kind.
  const Case cases[] = {
      {"BareAcronym", " CAREER ", "nsf", "career"},
      {"DashAndProgramWord", "MRI-Program", "nsf", "mri"},
      {"BracketsTrimmed", "(STTR) Grant", "doe", "sttr"},
      {"OtherWordsAreNoLabel", "SBIR_Phase_II", "doe", ""},
      {"OfficialNameIncompatibleFallsThrough", "Major Research Instrumentation", "doe", ""},
      {"OfficialNameCompatible", "Major Research Instrumentation", "nsf", "mri"},
      {"MoreThanThreeWords", "EAGER program award grant", "nsf", ""},
      {"Empty", "", "nsf", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(explicitProgramFieldLabel(c.field, c.sponsorKey), c.want) << c.name;
  }
}

TEST(ProgramLabel, RecordLabelsUseTheirSponsorKey) {
  Opportunity opportunity{.Title = "EAGER: Quantum links", .Sponsor = "NSF"};
  EXPECT_EQ(opportunityProgramLabel(opportunity), "eager");
  FundedProject project{
      .Title = "Bridge sensing", .Sponsor = "National Science Foundation", .Program = "RAPID"};
  // The title has no label here, so the next result can come only from the Program field.
  EXPECT_EQ(projectTitleProgramLabel(project), "");
  EXPECT_EQ(projectProgramLabel(project), "rapid");
  project.Title = "CAREER: Bridge sensing";
  // Title and field now name different programs, and the title wins over RAPID.
  EXPECT_EQ(projectProgramLabel(project), "career");
  project.Sponsor = "DOE";
  // Under DOE neither the title's CAREER nor the field's RAPID is accepted, so the fallback ends
  // empty too.
  EXPECT_EQ(projectProgramLabel(project), "");
}

}  // namespace
}  // namespace orvanta
