#include "ideamatch/idea_mechanism.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ideamatch/idea_fixture.hpp"

namespace orvanta {
namespace {

using test_support::ideaOpportunity;

// The family a text reads as; one that names no mechanism counts as research.
std::string familyOf(std::string_view text) {
  const ideaMatchMechanismReading r = ideaMatchReadMechanism(text);
  return std::string(
      ideaMatchMechanismFamilyName(r.Family.value_or(ideaMatchMechanismFamily::Research)));
}

// Phrases are whole words, and the words that name a mechanism only in some
// phrases name it only there. Each row is the sentence of a real call or
// award that was misread.
TEST(IdeaMechanism, PhrasesAreWholeWordsInTheirMechanismSense) {
  struct Case {
    const char* name;
    std::string text, family;
  };
  const std::vector<Case> cases = {
      {"SBIRT is no SBIR",
       "We will test screening, brief intervention and referral to treatment (SBIRT) for alcohol "
       "use in primary care.",
       "research"},
      {"reproductive health is no product",
       "We will image the placenta to predict reproductive outcomes and the products of "
       "conception.",
       "research"},
      {"a Phase III trial is no Phase I small business",
       "We will run a Phase III randomized clinical trial of a telehealth intervention.",
       "research"},
      {"HIV acquisition is no equipment acquisition",
       "Alcohol use raises the risk of HIV acquisition among young adults.", "research"},
      {"how animals learn is no education",
       "Songbirds learn their songs and the neural circuits of learning are studied.", "research"},
      {"an institute, a network and a cooperative agreement of research are no center",
       "The National Cancer Institute funds a network of clinical sites through a cooperative "
       "agreement.",
       "research"},
      {"a market and a product of lightning are no commercialisation",
       "We measure the chemical products of lightning and their market of reactive species.",
       "research"},
      {"machine learning and training data are no training",
       "We will develop deep learning models from training data to predict folding.", "research"},
      {"a phase I SBIR is small business", "This Phase I SBIR project brings a product to market.",
       "commercialization"},
      {"equipment acquisition is infrastructure",
       "This award funds the acquisition of a confocal microscope as shared instrumentation.",
       "infrastructure/equipment"},
      {"informal STEM learning is education",
       "The project designs museum exhibits for informal STEM learning by families.",
       "education/workforce"},
  };
  for (const Case& c : cases) EXPECT_EQ(familyOf(c.text), c.family) << c.name;
  EXPECT_FALSE(ideaMatchReadMechanism("Coastal waters carry sediment to the sea.").Family);
}

// A code in parentheses or a programme name in the opening sentences states
// the mechanism outright; a parenthesised code outranks codes and names
// elsewhere in the sentence, as NIH titles write their own code last.
TEST(IdeaMechanism, ActivityCodesAndProgrammeNamesStateTheMechanism) {
  struct Case {
    const char* name;
    std::string text, family;
  };
  const std::string researchBody =
      "\n\nThe program supports research on the mechanisms of disease. Investigators test "
      "hypotheses with experiments.";
  const std::vector<Case> cases = {
      {"R03 for K awardees",
       "Limited Competition: Small Grant Program for NIDDK K01/K08/K23/K25 Recipients (R03 "
       "Clinical "
       "Trial Optional)" +
           researchBody,
       "research"},
      {"R03 for career development awardees",
       "Small Grant Program for Mentored Research Career Development Award Recipients (R03) "
       "(Clinical Trials Not Allowed)" +
           researchBody,
       "research"},
      {"early career researchers of an R01",
       "Supporting Talented Early Career Researchers in Genomics (R01 Clinical Trial Optional)" +
           researchBody,
       "research"},
      {"K99/R00",
       "NCI Pathway to Independence Award (K99/R00  Clinical Trial Required)" + researchBody,
       "career/fellowship"},
      {"a K12 after a name in parentheses",
       "Building Interdisciplinary Research Careers in Women's Health (BIRCWH) (K12 Clinical Trial "
       "Optional)" +
           researchBody,
       "career/fellowship"},
      {"T32", "Institutional Research Training Grant (Parent T32)" + researchBody,
       "education/workforce"},
      {"R25",
       "Cancer Research Education Grants Program - Courses (R25 Clinical Trial Not Allowed)" +
           researchBody,
       "education/workforce"},
      {"SBIR in brackets",
       "Small Business Innovation Research Grant (Parent SBIR [R43/R44])" + researchBody,
       "commercialization"},
      {"S10", "Shared Instrumentation Grant (SIG) Program (S10)" + researchBody,
       "infrastructure/equipment"},
      {"P30 center", "Diabetes Research Centers (P30 Clinical Trial Optional)" + researchBody,
       "center/consortium"},
      {"REU", "CISE Research Experiences for Undergraduates Sites (CISE REU Sites)" + researchBody,
       "education/workforce"},
      {"RTG", "Research Training Groups in the Mathematical Sciences (RTG)" + researchBody,
       "education/workforce"},
      {"MSPRF", "Mathematical Sciences Postdoctoral Research Fellowships (MSPRF)" + researchBody,
       "career/fellowship"},
      {"CC*", "Campus Cyberinfrastructure Program (CC*)" + researchBody,
       "infrastructure/equipment"},
      {"MRI", "Major Research Instrumentation Program (MRI)" + researchBody,
       "infrastructure/equipment"},
      {"an REU site named in the second sentence of an award",
       "Botany and Conservation Biology Research at a Botanical Garden. This REU Site award "
       "supports ten students each summer." +
           researchBody,
       "education/workforce"},
      {"a programme named late in a research call states nothing",
       "Sociology\n\nThe program supports basic research on social organization. Investigators "
       "test hypotheses with data. Studies advance theory and knowledge. Projects may include "
       "experiments and fieldwork. See also the Graduate Research Fellowship Program (GRFP).",
       "research"},
  };
  for (const Case& c : cases) EXPECT_EQ(familyOf(c.text), c.family) << c.name;
}

// Without a statement every sentence votes; one that names no mechanism
// votes for research, so a research abstract with a sentence on students or
// outreach stays research, and an education project reads as education.
TEST(IdeaMechanism, SentencesVoteAndUnmarkedSentencesAreResearch) {
  EXPECT_EQ(familyOf("Coral reefs bleach in warm water. We will model heat stress in corals. The "
                     "models predict recovery of reefs. Two graduate students will be trained."),
            "research");
  EXPECT_EQ(familyOf("Families rarely talk about science during museum visits. This project will "
                     "design exhibits for informal learning. Educators and teachers co-design "
                     "activities. Students and families take part in outreach events."),
            "education/workforce");
}

TEST(IdeaMechanism, CompatibilityRows) {
  struct Case {
    const char* name;
    std::string idea, title, synopsis;
    std::int64_t score;
  };
  const std::vector<Case> cases = {
      {"no mechanism in the record", "anything at all", "", "ocean chemistry of coastal waters",
       72},
      {"research record, research or commercial idea", "a startup with a product for customers", "",
       "fundamental research and discovery", 90},
      {"same family", "education and training for teachers", "", "education training curriculum",
       88},
      {"center, idea with research and center",
       "We will do research on reefs. This project joins a research center.", "",
       "consortium hub research center", 70},
      {"career, idea with research and career",
       "We will do research on reefs. This project supports a postdoctoral scholar.", "",
       "early career postdoctoral trainee support", 70},
      {"education, idea without phrases counts as research", "ocean chemistry", "",
       "education training curriculum", 30},
      {"education, idea with enough education",
       "We will test a hypothesis in research. This project develops new theory and "
       "experiments. The project offers education and training. Our goal is a new curriculum "
       "for students.",
       "", "education training curriculum workforce", 72},
      {"infrastructure, idea naming equipment",
       "We will do research on reefs. This project needs new equipment.", "",
       "equipment instrumentation facility", 72},
      {"commercialization, research idea", "a hypothesis and theory", "",
       "small business commercial startup", 30},
      {"research call, an REU idea: a mismatch like the reverse",
       "This REU Site engages undergraduates in coral research. Students are mentored by "
       "faculty. The site recruits students from community colleges.",
       "Coral Reef Biology (R01 Clinical Trial Not Allowed)", "Research on coral reefs.", 30},
      {"research call, an education idea about as much research",
       "We study how corals respond to heat. Students take part in the fieldwork. The models "
       "predict reef recovery. Teachers use the data in classrooms. Undergraduate students are "
       "mentored each summer.",
       "Coral Reef Biology (R01 Clinical Trial Not Allowed)", "Research on coral reefs.", 72},
  };
  for (const Case& c : cases) {
    const Opportunity o = ideaOpportunity("x", c.title, c.synopsis);
    EXPECT_EQ(ideaMatchMechanismCompatibility(c.idea, o).first, c.score) << c.name;
  }
  const Opportunity edu = ideaOpportunity("x", "", "education training curriculum");
  EXPECT_EQ(ideaMatchMechanismCompatibility("ocean chemistry", edu).second,
            "The opportunity is primarily an education/workforce mechanism, while the pasted idea "
            "reads primarily as research. This is a program-purpose issue, not merely a keyword "
            "issue.");
  EXPECT_EQ(ideaMatchMechanismCompatibility("education and training", edu).second,
            "The proposed activity and the opportunity use the same primary mechanism: "
            "education/workforce.");
  const Opportunity r01 = ideaOpportunity("x", "Coral Reef Biology (R01)", "Research on reefs.");
  EXPECT_EQ(ideaMatchMechanismCompatibility(cases[9].idea, r01).second,
            "The opportunity is primarily a research mechanism, while the pasted idea reads "
            "primarily as education/workforce. This is a program-purpose issue, not merely a "
            "keyword issue.");
}

}  // namespace
}  // namespace orvanta
