#include "ideamatch/idea_mechanism.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ideamatch/idea_fixture.hpp"
#include "support/application_statement_cases.hpp"
#include "support/mechanism_statement_cases.hpp"
#include "support/plain_statement_cases.hpp"
#include "support/research_topic_ideas.hpp"

namespace orvanta {
namespace {

using test_support::callsOfEveryKind;
using test_support::ideaOpportunity;

// The family a text reads as; one that names no mechanism counts as research.
std::string familyOf(std::string_view text) {
  const ideaMatchMechanismReading r = ideaMatchReadMechanism(text);
  return std::string(
      ideaMatchMechanismFamilyName(r.Family.value_or(ideaMatchMechanismFamily::Research)));
}

// The family a single sentence votes for.
std::string voteOf(std::string_view sentence) {
  const ideaMatchMechanismProfile& votes = ideaMatchReadMechanism(sentence).Votes;
  for (auto f : {ideaMatchMechanismFamily::Research, ideaMatchMechanismFamily::Education,
                 ideaMatchMechanismFamily::Infrastructure, ideaMatchMechanismFamily::Commercial,
                 ideaMatchMechanismFamily::Career, ideaMatchMechanismFamily::Center})
    if (votes[f] > 0) return std::string(ideaMatchMechanismFamilyName(f));
  return "none";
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
      {"a title pasted without its brackets: the code at its end",
       "Limited Competition: Small Grant Program for NIDDK K01/K08/K23/K25 Recipients R03 "
       "Clinical Trial Optional" +
           researchBody,
       "research"},
      {"a K12 title without brackets",
       "NEI Institutional Mentored Research Scientist "
       "Development Program K12 Clinical Trial Not Allowed" +
           researchBody,
       "career/fellowship"},
      {"an idea applying for a K08",
       "This K08 application proposes five years of mentored "
       "research on plaque macrophages." +
           researchBody,
       "career/fellowship"},
      {"an NRT named with its programme word",
       "This NRT program trains graduate students in data-intensive hydrology. Trainees take "
       "courses and internships.",
       "education/workforce"},
      {"an IRES Track I project",
       "This IRES Track I project sends ten students to Kenya each "
       "summer. Students are mentored by faculty.",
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

// A sentence that studies the students, teachers, trainees or careers it
// names (surveys, follows, measures, relates them) votes for research; one
// that offers them training, or names a programme, still votes for training,
// and a technique or a noun phrase that only looks like a study does not turn
// it ("materials characterization", "issues related to").
TEST(IdeaMechanism, ASentenceStudyingThePeopleItNamesVotesForResearch) {
  struct Row {
    std::string_view text;
    std::string_view family;
  };
  const std::vector<Row> rows = {
      {"We will survey teachers about formative assessment and relate it to student achievement.",
       "research"},
      {"Sleep loss among medical trainees during residency is related to medication errors.",
       "research"},
      {"We will follow 3,000 students from high school through college and model how sleep "
       "predicts depression.",
       "research"},
      {"Careers of scientists are studied as an outcome using publication records.", "research"},
      {"Students will be trained in spectroscopy and materials characterization each summer.",
       "education/workforce"},
      {"Our REU site will measure the outcomes of its students.", "education/workforce"},
      {"Students learn data science issues related to knowledge representation.",
       "education/workforce"},
      {"The program provides students with mentoring and training.", "education/workforce"},
  };
  for (const Row& row : rows) EXPECT_EQ(voteOf(row.text), row.family) << row.text;
}

// A text leans to another mechanism than research only when the sentences
// voting for it speak of funding or name it in two different words that the
// text does not study elsewhere. One word repeated, a word and its plural,
// or words that the text also studies are the research's setting or
// subject: the text reads as research, and the word it leans to is kept for
// calls of that mechanism.
TEST(IdeaMechanism, AMechanismNamedByOneWordOrAsItsSubjectIsResearch) {
  using F = ideaMatchMechanismFamily;
  struct Row {
    std::string_view text;
    F family;
    std::optional<F> weakLeaning;
  };
  const std::vector<Row> rows = {
      {"Noise in classrooms and speech perception. Classrooms are often noisy. We will record "
       "reverberation in 150 rooms.",
       F::Research, F::Education},
      {"Hub neurons in the hippocampus. Hub neurons coordinate synchrony. We will ablate hubs "
       "in neonatal mice.",
       F::Research, F::Center},
      {"A defined consortium of gut bacteria may resist infection. We will assemble consortia of "
       "20 strains.",
       F::Research, F::Center},
      {"Religious fellowship and loneliness. Church fellowship groups may buffer isolation.",
       F::Research, F::Education},
      {"Teacher expectations and math anxiety. Teachers' beliefs may be passed to students. We "
       "will survey 300 teachers and 6,000 students and test whether teacher expectations "
       "predict student anxiety.",
       F::Research, F::Education},
      // Two words, neither studied: the leaning stands.
      {"Mentoring early-career faculty in engineering. Each new faculty member will be paired "
       "with two senior mentors.",
       F::Education, std::nullopt},
      // One word, but what a programme supports: the leaning stands.
      {"The programmatic area supports the design of novel instrumentation. Projects may "
       "propose instrumentation for imaging.",
       F::Infrastructure, std::nullopt},
      {"Classroom teachers as co-designers. Middle school teachers will co-design and teach a "
       "climate unit in their classrooms.",
       F::Education, std::nullopt},
  };
  for (const Row& row : rows) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(row.text);
    EXPECT_EQ(r.Family, row.family) << row.text;
    EXPECT_EQ(r.WeakLeaning, row.weakLeaning) << row.text;
  }
}

// A research call, and the body of a research abstract that a sentence under
// test is put before.
ideaMatchMechanismReading agingMuscleResearchCall() {
  return ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(
      ideaOpportunity("r01", "Research on Aging Muscle (R01 Clinical Trial Optional)",
                      "This funding opportunity supports research on the mechanisms of muscle "
                      "aging. Investigators test hypotheses with experiments and clinical "
                      "studies.")));
}

constexpr std::string_view kMuscleResearch =
    " We will test the hypothesis that mitochondrial turnover limits muscle repair in aged "
    "mice. Experiments combine imaging with genetic models. The results will reveal "
    "mechanisms of sarcopenia.";

// Research whose topic, setting, subject or data is training, teaching,
// students, museums or careers states no mechanism, nor does a programme's
// acronym used as a scientific term or an activity code cited with a
// grant's serial number: against a research call every such idea is
// research, never a mismatch, with the sentence first (where a title
// stands) or as a whole idea.
TEST(IdeaMechanism, ResearchOnMechanismWordsIsNeverAMismatchWithAResearchCall) {
  const ideaMatchMechanismReading call = agingMuscleResearchCall();
  const std::string body = std::string(kMuscleResearch);
  std::vector<std::string> ideas;
  for (const std::string& s : test_support::researchTopicSentences()) ideas.push_back(s + body);
  for (const std::string& idea : test_support::researchTopicIdeas()) ideas.push_back(idea);
  for (const std::string& idea : ideas) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(idea);
    EXPECT_FALSE(r.Stated && r.Family != ideaMatchMechanismFamily::Research) << idea;
    EXPECT_EQ(r.Family.value_or(ideaMatchMechanismFamily::Research),
              ideaMatchMechanismFamily::Research)
        << idea;
    const auto [score, text, concern] = ideaMatchMechanismCompatibility(r, call);
    EXPECT_EQ(score, 90) << idea;
    EXPECT_EQ(text.find("program-purpose issue"), std::string::npos) << idea;
  }
}

// Only a real activity code or a programme's full name used for what is
// applied for states a mechanism. A token shaped like a code (a residue, a
// keratin, a strain, a diagnosis, a postnatal day), a code cited with a serial
// number (alone, in a slash pair or in a list) or in a sentence about an award
// held before, a surname or a phrase in another sense, "application" of a
// method, and a programme the text studies state nothing.
TEST(IdeaMechanism, OnlyACodeOrProgrammeAppliedForStatesAMechanism) {
  using F = ideaMatchMechanismFamily;
  struct Row {
    const char* name;
    std::string text;
    bool stated;
    F family;
  };
  const std::string body =
      " We will test the hypothesis with experiments in mice and human samples.";
  const std::vector<Row> rows = {
      {"a residue in brackets",
       "Lysine 63 (K63) linked polyubiquitin in DNA repair, with application to cancer therapy." +
           body,
       false, F::Research},
      {"a residue that is also a code, with application to",
       "Histone H4 lysine 12 (K12) acetylation in aging, with application to memory loss." + body,
       false, F::Research},
      {"a keratin after \"our\" in a funded sentence",
       "Our grant studies keratin K12 in corneal wound healing." + body, false, F::Research},
      {"transgenic mice named like a code",
       "Our program uses K18-hACE2 mice to study smell loss." + body, false, F::Research},
      {"a diagnosis inside other words in brackets",
       "Among Medicaid program enrollees with bipolar disorder (ICD-10 F31), lithium use fell." +
           body,
       false, F::Research},
      {"a diagnosis labelled in a funded sentence",
       "Among Medicaid program enrollees with depression (F32), antidepressant use rose." + body,
       false, F::Research},
      {"postnatal days", "Our R01 grant studies mice weaned at P21 and tested at P30." + body, true,
       F::Research},
      {"a slash pair cited with its serial",
       "Our earlier work (K99/R00 HL145678) showed that sleep predicts mood." + body, false,
       F::Research},
      {"a list cited with serials",
       "Prior studies (R01 DE012345, K23 MH123456, T32 GM007753) found the cues." + body, false,
       F::Research},
      {"an award held before",
       "This builds on my K01 award, during which we found the effect." + body, false, F::Research},
      {"a reference section",
       "Heat stress harms kidneys. References: 1. Glaser J, et al. Supported by NIH K01 "
       "ES025432." +
           body,
       false, F::Research},
      {"a surname", "Noyce and Kilby filed their integrated circuit patents in 1959." + body, false,
       F::Research},
      {"a phrase in another sense",
       "The pathway to independence for young adults with intellectual disability." + body, false,
       F::Research},
      {"a programme studied",
       "Does SBIR funding help small firms grow? We will evaluate the SBIR program with a "
       "regression discontinuity design.",
       false, F::Research},
      {"awards studied",
       "Career development awards and the productivity of physician-scientists. We will estimate "
       "the effect of receiving an award near the funding threshold.",
       false, F::Research},
      // Stated: the code or the programme is what the text applies for.
      {"this K99/R00 application", "This K99/R00 application supports my transition." + body, true,
       F::Career},
      {"applying for a K08", "I am applying for a K08 to study airway repair." + body, true,
       F::Career},
      {"a code beside an application word, with no one applying for it",
       "Candidate: a pulmonary physician seeking a mentored K08 award in airway biology." + body,
       false, F::Research},
      {"a code labelled after its programme",
       "The Research Dissertation Fellowship for Audiologists (F32) program supports training.",
       true, F::Career},
      {"we propose an NRT", "We propose an NRT traineeship in hydrology." + body, true,
       F::Education},
      {"a Noyce scholarship programme",
       "Our Noyce scholarship program prepares STEM majors to teach in rural schools.", true,
       F::Education},
      {"the Pathway to Independence Award",
       "Pathway to Independence Award for postdocs in cardiology. I will train in genomics.", true,
       F::Career},
      {"this MRI proposal",
       "This Major Research Instrumentation proposal requests a cryo-electron microscope.", true,
       F::Infrastructure},
      {"our REU site measuring its own students",
       "Our REU Site will measure the outcomes of its students.", true, F::Education},
  };
  for (const Row& row : rows) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(row.text);
    EXPECT_EQ(r.Stated, row.stated) << row.name;
    EXPECT_EQ(r.Family.value_or(F::Research), row.family) << row.name;
  }
}

// Research ideas with tokens shaped like activity codes, codes cited in every
// form, surnames and phrases that are also programme names, each such
// sentence put before a research abstract, research on startups, SBIR or
// technology transfer, and research that uses codes, programme names and
// "parent", "program", "application", "proposal" or "fellowship" in other
// senses: against a research call every one is research (90), never capped
// nor a partial fit nor a concern, and none states what it applies for.
TEST(IdeaMechanism, CodeShapedTokensCitationsAndStudiedProgrammesKeepResearchCalls) {
  const ideaMatchMechanismReading call = agingMuscleResearchCall();
  std::vector<std::string> ideas;
  for (const std::string& s : test_support::codeShapedSentences())
    ideas.push_back(s + std::string(kMuscleResearch));
  for (const auto* list :
       {&test_support::codeShapedResearchIdeas(), &test_support::commercialisationResearchIdeas(),
        &test_support::otherSenseResearchIdeas()})
    ideas.insert(ideas.end(), list->begin(), list->end());
  for (const std::string& idea : ideas) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(idea);
    EXPECT_FALSE(r.AppliesFor) << idea;
    const ideaMatchMechanismFit fit = ideaMatchMechanismCompatibility(r, call);
    EXPECT_EQ(fit.Score, 90) << idea;
    EXPECT_FALSE(fit.Concern) << idea;
  }
}

// Research on startups, SBIR or technology transfer reads as research and
// keeps no leaning to small-business calls: such a call is never the same
// mechanism for it.
TEST(IdeaMechanism, ResearchOnStartupsIsNoSmallBusinessProject) {
  const Opportunity sbir = ideaOpportunity(
      "sbir", "Small Business Innovation Research Phase I (SBIR)",
      "The program supports small businesses that bring new technologies to market through "
      "commercialization of innovative products.");
  for (const std::string& idea : test_support::commercialisationResearchIdeas()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(idea);
    EXPECT_EQ(r.Family.value_or(ideaMatchMechanismFamily::Research),
              ideaMatchMechanismFamily::Research)
        << idea;
    EXPECT_FALSE(r.WeakLeaning) << idea;
    EXPECT_LT(ideaMatchMechanismCompatibility(idea, sbir).Score, 88) << idea;
  }
}

// A proposal of a training, career, infrastructure, centre or commercial
// kind that names no programme and no code, also in words such as
// "bootcamp", "protected research time", "installing a microscope for use by
// any laboratory" or "our spin-off company", is never capped by a call of its
// own kind; education and career are one kind.
TEST(IdeaMechanism, ProposalsAreNeverCappedByACallOfTheirOwnKind) {
  using F = ideaMatchMechanismFamily;
  const auto training = [](F f) { return f == F::Education || f == F::Career; };
  for (const Opportunity& o : callsOfEveryKind()) {
    const ideaMatchMechanismReading call =
        ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(o));
    ASSERT_TRUE(call.Family) << o.ID;
    std::vector<test_support::KindProposal> proposals = test_support::unstatedProposals();
    for (const test_support::KindProposal& p : test_support::newWordProposals())
      proposals.push_back(p);
    for (const test_support::KindProposal& p : proposals) {
      if (p.Kind != *call.Family && !(training(p.Kind) && training(*call.Family))) continue;
      const auto [score, text, concern] =
          ideaMatchMechanismCompatibility(ideaMatchReadMechanism(p.Text), call);
      EXPECT_GE(score, 50) << o.ID << ": " << p.Text;
      EXPECT_EQ(text.find("program-purpose issue"), std::string::npos) << o.ID << ": " << p.Text;
    }
  }
}

// An application that states its programme or code as what it applies for,
// in any form and anywhere in the text, reads as stated, and every research
// call takes it in part (72) with the statement among the card's concerns:
// never capped, never a program-purpose issue.
TEST(IdeaMechanism, StatedApplicationsFitAResearchCallInPartWithAConcern) {
  const Opportunity r01 = ideaOpportunity("r01", "Coral Reef Biology (R01 Clinical Trial Optional)",
                                          "Research on coral reefs and their symbionts.");
  std::vector<test_support::StatedApplication> applications = test_support::statedApplications();
  for (const test_support::StatedApplication& a : test_support::plainStatements())
    applications.push_back(a);
  for (const test_support::StatedApplication& a : applications) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(a.Text);
    EXPECT_TRUE(r.AppliesFor) << a.Text;
    EXPECT_EQ(r.Family, a.Family) << a.Text;
    const ideaMatchMechanismFit fit = ideaMatchMechanismCompatibility(a.Text, r01);
    EXPECT_EQ(fit.Score, 72) << a.Text;
    EXPECT_TRUE(fit.Concern) << a.Text;
    EXPECT_NE(fit.Text.find("states that it applies for"), std::string::npos) << a.Text;
  }
  EXPECT_EQ(ideaMatchMechanismCompatibility(test_support::plainStatements()[0].Text, r01).Text,
            "The opportunity is primarily a research mechanism, while the pasted idea states that "
            "it applies for a K01, a career/fellowship mechanism, so the mechanism is a partial "
            "fit.");
}

// Only a plain statement of what the text applies for makes a research call
// a partial fit: a code of the closed list or a programme's full name with a
// noun of an application beside or before it, owned or applied for as the
// thing funded, or labelling its title, anywhere in the text. The same codes
// and names as residues, marks, strains, cohorts, the subject of another
// verb, an award held or the topic studied, and "parent", "program",
// "application" or "proposal" on their own, state nothing: a research call
// takes those at 90.
TEST(IdeaMechanism, OnlyAPlainStatementMakesAResearchCallAPartialFit) {
  const ideaMatchMechanismReading call = agingMuscleResearchCall();
  const std::string body(kMuscleResearch);
  for (const std::string& sentence : test_support::otherSenseSentences()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(sentence + body);
    EXPECT_FALSE(r.AppliesFor) << sentence;
    const ideaMatchMechanismFit fit = ideaMatchMechanismCompatibility(r, call);
    EXPECT_EQ(fit.Score, 90) << sentence;
    EXPECT_FALSE(fit.Concern) << sentence;
  }
  for (const test_support::StatedApplication& a : test_support::statementSentences()) {
    for (const std::string& text : {a.Text + body, body + " " + a.Text}) {
      const ideaMatchMechanismReading r = ideaMatchReadMechanism(text);
      EXPECT_TRUE(r.AppliesFor) << text;
      EXPECT_EQ(r.Family, a.Family) << text;
      const ideaMatchMechanismFit fit = ideaMatchMechanismCompatibility(r, call);
      EXPECT_EQ(fit.Score, 72) << text;
      EXPECT_TRUE(fit.Concern) << text;
    }
  }
}

// A sentence put first, in the middle and last of an abstract of research,
// and a title line put above it.
std::vector<std::string> placedInResearch(const std::string& sentence) {
  constexpr std::string_view opening =
      "We will test the hypothesis that mitochondrial turnover limits muscle repair in aged mice.";
  constexpr std::string_view closing =
      "Experiments combine imaging with genetic models. The results will reveal mechanisms of "
      "sarcopenia.";
  const std::string o(opening), c(closing);
  return {sentence + " " + o + " " + c, o + " " + sentence + " " + c, o + " " + c + " " + sentence};
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

std::string underTitle(const std::string& title) {
  return title + "\n" + placedInResearch("We study muscle.").front();
}

// Research that puts codes and programme names beside words of applying
// (residues, keratins, diagnoses, mouse ages, grade bands, applications that
// are past, negated or another's, awards held, programmes studied) states
// no application wherever it stands: every research call takes it at 90
// without a concern, and no call of another mechanism is its "same primary
// mechanism".
TEST(IdeaMechanism, ResearchBesideApplicationWordsStatesNoApplication) {
  const ideaMatchMechanismReading call = agingMuscleResearchCall();
  std::vector<ideaMatchMechanismReading> others;
  for (const Opportunity& o : callsOfEveryKind())
    others.push_back(ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(o)));
  std::vector<std::string> ideas;
  for (const std::string& s : test_support::unstatedApplicationSentences())
    for (std::string& idea : placedInResearch(s)) ideas.push_back(std::move(idea));
  for (const std::string& title : test_support::researchTitleLines())
    ideas.push_back(underTitle(title));
  std::vector<std::string> misread;
  for (const std::string& idea : ideas) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(idea);
    const ideaMatchMechanismFit fit = ideaMatchMechanismCompatibility(r, call);
    bool same = false;
    for (const ideaMatchMechanismReading& other : others)
      same = same || ideaMatchMechanismCompatibility(r, other).Text.find(
                         "same primary mechanism") != std::string::npos;
    if (r.AppliesFor || fit.Score != 90 || fit.Concern || same) misread.push_back(idea);
  }
  EXPECT_TRUE(misread.empty()) << misread.size() << " of " << ideas.size() << " misread:\n"
                               << joinLines(misread);
}

// A statement of what the text applies for in one of its closed forms is
// read wherever it stands, and every research call takes the text in part
// (72) with the statement among the card's concerns.
TEST(IdeaMechanism, ClosedFormStatementsAreReadAnywhere) {
  const ideaMatchMechanismReading call = agingMuscleResearchCall();
  std::vector<test_support::StatedApplication> texts;
  for (const test_support::StatedApplication& a : test_support::closedFormStatements())
    for (std::string& text : placedInResearch(a.Text)) texts.push_back({a.Family, text});
  for (const test_support::StatedApplication& a : test_support::statedTitleLines())
    texts.push_back({a.Family, underTitle(a.Text)});
  std::vector<std::string> missed;
  for (const test_support::StatedApplication& a : texts) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(a.Text);
    const ideaMatchMechanismFit fit = ideaMatchMechanismCompatibility(r, call);
    if (!r.AppliesFor || r.Family != a.Family || fit.Score != 72 || !fit.Concern ||
        fit.Text.find("states that it applies for") == std::string::npos)
      missed.push_back(a.Text);
  }
  EXPECT_TRUE(missed.empty()) << missed.size() << " of " << texts.size() << " missed:\n"
                              << joinLines(missed);
}

// A text that names its own programme or code outside the closed forms
// states nothing a research call is told of: the call takes it at 90.
TEST(IdeaMechanism, ApplicationsOutsideTheFormsAreNotStatements) {
  const ideaMatchMechanismReading call = agingMuscleResearchCall();
  for (const std::string& text : test_support::applicationsOutsideTheForms()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(text);
    EXPECT_FALSE(r.AppliesFor) << text;
    const ideaMatchMechanismFit fit = ideaMatchMechanismCompatibility(r, call);
    EXPECT_EQ(fit.Score, 90) << text;
    EXPECT_FALSE(fit.Concern) << text;
  }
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
      {"education, idea stating research and no education: a program-purpose issue",
       "We will test whether ocean chemistry changes with river flow.", "",
       "education training curriculum", 30},
      {"education, idea stating neither research nor another kind: not held against it",
       "ocean chemistry", "", "education training curriculum", 72},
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
      {"research call, an REU site that applies for nothing: never capped",
       "This REU Site engages undergraduates in coral research. Students are mentored by "
       "faculty. The site recruits students from community colleges.",
       "Coral Reef Biology (R01 Clinical Trial Not Allowed)", "Research on coral reefs.", 90},
      {"research call, an idea leaning to training by its sentences alone: research",
       "Undergraduate students join the lab each summer. Trainees are mentored by faculty. We "
       "grow corals in tanks.",
       "Coral Reef Biology (R01 Clinical Trial Not Allowed)", "Research on coral reefs.", 90},
      {"research call about learning, an idea leaning to education: research on both sides",
       "Students learn fractions with a tutoring system. Teachers adapt the lessons to students. "
       "We measure learning gains.",
       "Discovery Research PreK-12",
       "The program supports research on teaching and learning of STEM by students and teachers "
       "in K-12 classrooms. Projects test theories of learning with experiments.",
       90},
      {"a call titled as centres, a research idea: in part",
       "We will do research on reefs and test a hypothesis.", "Physics Frontiers Centers",
       "The program supports research on the frontiers of physics.", 72},
      {"a call titled as centres pasted as the idea",
       "Physics Frontiers Centers\n\nThe program "
       "supports research on the frontiers of physics.",
       "Physics Frontiers Centers", "The program supports research on the frontiers of physics.",
       88},
      {"research call, an education idea about as much research",
       "We study how corals respond to heat. Students take part in the fieldwork. The models "
       "predict reef recovery. Teachers use the data in classrooms. Undergraduate students are "
       "mentored each summer.",
       "Coral Reef Biology (R01 Clinical Trial Not Allowed)", "Research on coral reefs.", 90},
      {"education call, research naming students once: in part",
       "We will model coral bleaching with satellite data. Graduate students will join the "
       "fieldwork.",
       "", "education training curriculum workforce", 72},
      {"career call, research naming students once: in part, as training's sibling",
       "We will model coral bleaching with satellite data. Graduate students will join the "
       "fieldwork.",
       "", "early career postdoctoral trainee support", 70},
      {"education call, doctoral trainees leaning to careers: in part",
       "Doctoral trainees in hydrology. Doctoral students will use large data sets for water "
       "resources. Trainees will study groundwater with agencies.",
       "", "education training curriculum workforce", 72},
      {"research call, research in classrooms naming no other education word: research",
       "Classroom air quality and asthma. Children spend hours in classrooms. We will place "
       "sensors in 300 classrooms.",
       "Coral Reef Biology (R01 Clinical Trial Not Allowed)", "Research on coral reefs.", 90},
      {"education call, the same idea: as a call of what it leans to",
       "Classroom air quality and asthma. Children spend hours in classrooms. We will place "
       "sensors in 300 classrooms.",
       "", "education training curriculum", 88},
      {"a call titled as centres, research on hub neurons: as a call of what it leans to",
       "Hub neurons in the hippocampus. Hub neurons coordinate synchrony.",
       "Physics Frontiers Centers", "The program supports research on the frontiers of physics.",
       88},
      {"research call, research on training in animals that measures it: research",
       "Treadmill training improves endurance in aged mice. Training sessions last an hour. We "
       "measure training effects on the heart. Trainees of the lab run the training.",
       "Coral Reef Biology (R01 Clinical Trial Not Allowed)", "Research on coral reefs.", 90},
  };
  for (const Case& c : cases) {
    const Opportunity o = ideaOpportunity("x", c.title, c.synopsis);
    EXPECT_EQ(ideaMatchMechanismCompatibility(c.idea, o).Score, c.score) << c.name;
  }
  const Opportunity edu = ideaOpportunity("x", "", "education training curriculum");
  EXPECT_EQ(ideaMatchMechanismCompatibility(cases[5].idea, edu).Text,
            "The opportunity is primarily an education/workforce mechanism, while the pasted idea "
            "reads primarily as research. This is a program-purpose issue, not merely a keyword "
            "issue.");
  EXPECT_EQ(ideaMatchMechanismCompatibility("ocean chemistry", edu).Text,
            "The opportunity is primarily an education/workforce mechanism; the pasted idea states "
            "no research question, test or measurement and proposes no other activity, so the "
            "mechanism is not held against it.");
  EXPECT_EQ(ideaMatchMechanismCompatibility("education and training", edu).Text,
            "The proposed activity and the opportunity use the same primary mechanism: "
            "education/workforce.");
  const Opportunity r01 = ideaOpportunity("x", "Coral Reef Biology (R01)", "Research on reefs.");
  EXPECT_EQ(ideaMatchMechanismCompatibility("We are applying for an NRT traineeship in coral "
                                            "biology. Trainees study reefs.",
                                            r01)
                .Text,
            "The opportunity is primarily a research mechanism, while the pasted idea states that "
            "it applies for an education/workforce mechanism, so the mechanism is a partial fit.");
  EXPECT_EQ(ideaMatchMechanismCompatibility(cases[11].idea, r01).Text,
            "The opportunity is structured primarily around research rather than a training, "
            "infrastructure, or commercialization mechanism.");
  // A partial fit names the reading its score used: the leaning, or the
  // research that speaks of the call's kind.
  const Opportunity education = ideaOpportunity("x", "", "education training curriculum workforce");
  EXPECT_EQ(ideaMatchMechanismCompatibility(cases[18].idea, education).Text,
            "The opportunity is primarily an education/workforce mechanism, and the pasted idea "
            "leans in part toward career/fellowship, so the mechanism is a partial fit.");
  EXPECT_EQ(ideaMatchMechanismCompatibility(cases[16].idea, education).Text,
            "The opportunity is primarily an education/workforce mechanism, and the pasted idea, "
            "which reads primarily as research, also speaks of education/workforce, so the "
            "mechanism is a partial fit.");
  // Education and career are one kind: a partial fit, worded as one.
  const Opportunity k99 = ideaOpportunity("x", "Pathway to Independence Award (K99/R00)",
                                          "Career development for postdoctoral researchers.");
  const ideaMatchMechanismFit training =
      ideaMatchMechanismCompatibility("education and training for teachers", k99);
  EXPECT_EQ(training.Score, 72);
  EXPECT_EQ(training.Text,
            "The opportunity is primarily a career/fellowship mechanism, and the pasted idea leans "
            "in part toward education/workforce, so the mechanism is a partial fit.");
  const Opportunity centers =
      ideaOpportunity("x", "Physics Frontiers Centers", "Research on the frontiers of physics.");
  EXPECT_EQ(ideaMatchMechanismCompatibility("We will do research on reefs.", centers).Text,
            "The opportunity funds a center/consortium mechanism, as its title says; the research "
            "the idea proposes fits it when proposed in that form.");
}

}  // namespace
}  // namespace orvanta
