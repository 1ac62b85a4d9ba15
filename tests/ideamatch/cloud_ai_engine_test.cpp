// The cloud AI engine's candidate pool, embedding fit, texts and fusion, with
// the embedding and judge providers replaced by scripted ones.

#include "ideamatch/cloud_ai_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/api_keys.hpp"
#include "core/state.hpp"
#include "ideamatch/cloud_ai_service.hpp"
#include "ideamatch/idea_retrieval.hpp"

namespace orvanta {
namespace {

// The scripted embedding provider compares texts with this string and answers (1, 0) on a match,
// so run() has to pass exactly this idea for the scripted cosines to mean anything.
const std::string kIdea = "Federated anomaly detection for industrial control networks.";

// A neutral starting point whose numbers feed the sums expected below: the evidence of 40 enters
// AnalysisConfidence as 0.25 x 40 = 10, and dimensions of 50 lie clear of the levels at which the
// cap cases bite. The one-line texts show later whether the judge's lines go in front of the
// existing ones or replace them.
ideaMatchDeepCandidate candidate(std::string id) {
  ideaMatchDeepCandidate c;
  ideaMatchResult& r = c.Result;
  r.OpportunityID = std::move(id);
  r.CurrentSolicitationFit = 50;
  r.EvidenceQuality = 40;
  r.Dimensions = {.Problem = 50,
                  .Objectives = 50,
                  .Methods = 50,
                  .Domain = 50,
                  .Outcomes = 50,
                  .ProgramIntent = 50,
                  .Mechanism = 50,
                  .Retrieval = 50};
  r.Why = {"deterministic"};
  r.Concerns = {"old concern"};
  r.Positioning = {"old positioning"};
  return c;
}

// The three fits and the mechanism are set to zero, so a candidate stands out in the pool only by
// what a test raises. The index becomes part of the ID, which is how contains() finds the
// candidate again.
std::vector<ideaMatchDeepCandidate> candidates(std::size_t n) {
  std::vector<ideaMatchDeepCandidate> out;
  for (std::size_t i = 0; i < n; ++i) {
    ideaMatchDeepCandidate c = candidate("opp-" + std::to_string(i));
    c.Result.CurrentSolicitationFit = c.Result.AIEmbeddingFit = c.Result.ProgramMemoryFit = 0;
    c.Result.Dimensions.Mechanism = 0;
    out.push_back(std::move(c));
  }
  return out;
}

bool contains(const std::set<std::string>& ids, std::size_t i) {
  return ids.contains("opp-" + std::to_string(i));
}

// Forty candidates are fewer than the 42 leaders that one list can supply, so nobody is cut. The
// trim test shows that a second argument of 0 also ends at 72, which is why both calls here must
// agree.
TEST(CloudAIPool, TakesEveryCandidateOfASmallList) {
  auto list = candidates(40);
  for (std::size_t i = 0; i < list.size(); ++i) list[i].Result.CurrentSolicitationFit = 40 - i;
  EXPECT_EQ(ideaMatchAICandidatePool(list, 0).size(), 40u);
  EXPECT_EQ(ideaMatchAICandidatePool(list, 72).size(), 40u);
}

TEST(CloudAIPool, TrimsDisjointLeadersByWeightedFit) {
  // Three disjoint leader groups (42 + 42 + 18 = 102) of equal strength and a
  // strong mechanism outside them: the trim keeps the embedding leaders, then
  // the solicitation leaders in list order; the rescue finds the pool full.
  auto list = candidates(200);
  for (std::size_t i = 0; i < 42; ++i) list[i].Result.CurrentSolicitationFit = 80;
  for (std::size_t i = 42; i < 84; ++i) list[i].Result.AIEmbeddingFit = 80;
  for (std::size_t i = 84; i < 102; ++i) list[i].Result.ProgramMemoryFit = 80;
  // A mechanism of 90 is far above the 55 that earns a rescue in the next test, so this
  // candidate's absence can come only from the pool being full.
  list[150].Result.Dimensions.Mechanism = 90;
  const std::set<std::string> pool = ideaMatchAICandidatePool(list, 0);
  ASSERT_EQ(pool.size(), 72u);
  // The 42 embedding leaders leave 72 - 42 = 30 places. Those go to solicitation leaders 0 to 29,
  // so 30 to 41 and the 18 program memory leaders drop out although their raw fit is the same 80.
  for (std::size_t i = 42; i < 84; ++i) EXPECT_TRUE(contains(pool, i)) << i;
  for (std::size_t i = 0; i < 30; ++i) EXPECT_TRUE(contains(pool, i)) << i;
  for (std::size_t i = 30; i < 42; ++i) EXPECT_FALSE(contains(pool, i)) << i;
  for (std::size_t i = 84; i < 102; ++i) EXPECT_FALSE(contains(pool, i)) << i;
  EXPECT_FALSE(contains(pool, 150));
}

TEST(CloudAIPool, RescuesStrongMechanismsWhileRoomIsLeft) {
  // The threshold is inclusive: 55 gets in, 54 does not. The 90 shows that a far stronger
  // mechanism is treated like one that just qualifies.
  struct Case {
    std::int64_t mechanism;
    bool rescued;
  } cases[] = {{55, true}, {54, false}, {90, true}};
  for (const Case& c : cases) {
    // One leader group of 42 for all three lists; 18 candidates outside it.
    auto list = candidates(60);
    for (std::size_t i = 0; i < 42; ++i) {
      // The same 42 lead by all three fits, so their union stays at 42 and leaves 30 places free.
      // With disjoint leaders the pool would be full and the rescue could not be observed.
      list[i].Result.CurrentSolicitationFit = list[i].Result.AIEmbeddingFit =
          list[i].Result.ProgramMemoryFit = 70;
    }
    list[50].Result.Dimensions.Mechanism = c.mechanism;
    const std::set<std::string> pool = ideaMatchAICandidatePool(list, 0);
    EXPECT_EQ(contains(pool, 50), c.rescued) << c.mechanism;
    // The pool is not topped up to 72 with weak candidates: 17 or 18 of the 60 stay outside
    // although there is room.
    EXPECT_EQ(pool.size(), c.rescued ? 43u : 42u) << c.mechanism;
  }
}

// A vector of length 1 whose dot product with (1, 0) is c, so c is the cosine itself; 0.6 gives
// (0.6, 0.8). It needs c between -1 and 1, since the square root of a negative number is NaN.
Embedding withCosine(double c) { return {c, std::sqrt(1 - c * c)}; }

TEST(CloudAIFit, CosineToFit) {
  // The values agree with a straight line from cosine 0.2 (fit 0) to 0.85 (fit 100), held at both
  // ends: 0.5 gives 0.3 / 0.65 = 0.46, so 46. Vectors of unequal length, empty vectors and zero
  // vectors have no usable cosine and must give 0 instead of NaN or a read past the end.
  struct Case {
    Embedding a, b;
    std::int64_t fit;
  } cases[] = {
      {{1, 0}, withCosine(0.85), 100},
      {{1, 0}, withCosine(0.5), 46},
      {{1, 0}, withCosine(0.2), 0},
      {{1, 0}, withCosine(-0.5), 0},
      {{1, 0}, {1, 0}, 100},
      {{1, 0}, {1, 0, 0}, 0},
      {{}, {}, 0},
      {{0, 0}, {1, 0}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(embeddingFit(c.a, c.b), c.fit) << c.b.size();
}

TEST(CloudAIText, OpportunityTextAndSynopsisStopAtWholeCharacters) {
  Opportunity o;
  o.Title = "  Title";
  o.Sponsor = "Sponsor";
  o.Number = "24-501";
  o.Synopsis = "Short synopsis.";
  o.Eligibility = "Anyone  ";
  // An empty field still takes its line, which keeps the others at fixed places: the blank lines
  // here are fields left unset. Blanks at the two ends of the text are gone.
  EXPECT_EQ(ideaMatchAIText(o), "Title\nSponsor\n\n24-501\n\n\nShort synopsis.\nAnyone");

  // Two-byte characters straddling byte 9,000 of the joined text.
  o = {};
  o.Title = "T";
  // The first "é" starts after 1 + 6 + 8,000 = 8,007 bytes. 496 of them end at 8,007 + 992 =
  // 8,999, and one more would need byte 9,001, so the cut falls back below the limit instead of
  // splitting a character.
  o.Synopsis = std::string(5000, 'e') + std::string(3000, 'x');
  for (int i = 0; i < 2000; ++i) o.Synopsis += "é";
  const std::string text = ideaMatchAIText(o);
  EXPECT_EQ(text.size(), 8999u);  // "T" and six line breaks put each "é" at an odd byte
  EXPECT_TRUE(text.ends_with("é"));
}

TEST(CloudAIProfile, LinesFromTheRosterAndProfile) {
  State s;
  s.Institutions = {{.ID = "inst", .Name = "Example University"}};
  s.Colleges = {{.ID = "col", .InstitutionID = "inst", .Name = "Engineering"}};
  // The institution is reached through IDs, from department to college to institution. The college
  // serves as a link alone: its name does not appear in the profile.
  s.Departments = {{.ID = "dep", .CollegeID = "col", .Name = "Computer Science"}};
  Faculty p;
  p.ID = "f1";
  p.DepartmentID = "dep";
  p.Name = "Dana Reyes";
  p.Title = " Assistant Professor ";
  // The blank topic must vanish together with its separator, or the joined list would show two
  // commas in a row.
  for (const char* name : {"Intrusion detection", " ", "Federated learning"}) {
    ExpertiseTopic t;
    t.ID = name;
    t.Name = name;
    t.Weight = 0.5;
    p.Expertise.Topics.push_back(t);
  }
  for (int i = 0; i < 10; ++i) {
    PublicationEvidence pub;
    // The untitled publication gives no line, and papers 8 and 9 are left out, so ten entries come
    // down to seven lines.
    pub.Title = i == 1 ? "" : "Paper " + std::to_string(i);
    p.Expertise.Publications.push_back(pub);
  }
  EXPECT_EQ(compactFacultyAIProfile(s, p),
            "Faculty: Dana Reyes\nTitle/role: Assistant Professor\nInstitution: Example "
            "University\nDepartment: Computer Science\nValidated topics: Intrusion detection, "
            "Federated learning\nPublication: Paper 0\nPublication: Paper 2\nPublication: Paper "
            "3\nPublication: Paper 4\nPublication: Paper 5\nPublication: Paper 6\nPublication: "
            "Paper 7");
  // Without a selected researcher the profile is empty text, not a set of labels with nothing
  // behind them.
  EXPECT_EQ(compactFacultyAIProfile(s, Faculty{}), "");
}

// Replaces the providers and the key for one test.
class CloudAIFusion : public ::testing::Test {
 protected:
  // The providers are global, so the real ones are saved before the lambdas take their place. The
  // cache is emptied because it outlives a test and the idea text is the same in all of them: a
  // vector kept from an earlier test would bypass the script.
  void SetUp() override {
    setConfiguredKey(ApiKey::OpenAI, "sk-fusion-key");
    savedEmbed_ = ideaMatchEmbeddingProvider;
    savedJudge_ = ideaMatchJudgeProvider;
    clearIdeaMatchEmbeddingCacheForTesting();
    // The idea is (1, 0); each opportunity's vector gives the cosine scripted
    // for it (1 when none).
    ideaMatchEmbeddingProvider =
        [this](const Context&,
               const std::vector<std::string>& texts) -> Result<std::vector<Embedding>> {
      if (embedError) return fail(*embedError);
      std::vector<Embedding> out;
      for (const std::string& t : texts) {
        auto c = cosines.find(t);
        // A given vector wins over both the idea's (1, 0) and a scripted cosine, which lets a test
        // replace the idea's own embedding.
        if (auto given = embeddings.find(t); given != embeddings.end()) {
          out.push_back(given->second);
        } else {
          out.push_back(t == kIdea ? Embedding{1, 0}
                                   : withCosine(c != cosines.end() ? c->second : 1));
        }
      }
      return out;
    };
    ideaMatchJudgeProvider = [this](const Context&, std::string_view, std::string_view profile,
                                    const std::vector<ideaMatchAIJudgeInput>& inputs)
        -> Result<std::vector<ideaMatchAIJudge>> {
      // The number is read before the batch is recorded, so batchErrors counts from 0. Recording
      // comes before the error return, so failed batches are in batches too.
      const std::size_t batch = batches.size();
      batches.push_back(inputs);
      profiles.emplace_back(profile);
      if (auto e = batchErrors.find(batch); e != batchErrors.end()) return fail(e->second);
      std::vector<ideaMatchAIJudge> out;
      for (const auto& in : inputs) {
        auto j = judgments.find(in.OpportunityID);
        // Judgments are looked up by the opportunity asked about but returned with whatever IDs
        // they hold. A test can thus script an answer that is left out, repeated or about a
        // stranger.
        if (j != judgments.end()) out.insert(out.end(), j->second.begin(), j->second.end());
      }
      return out;
    };
  }
  // The lambdas hold a pointer to this fixture, so they must be gone from the globals before it is
  // destroyed.
  void TearDown() override {
    ideaMatchEmbeddingProvider = savedEmbed_;
    ideaMatchJudgeProvider = savedJudge_;
    clearIdeaMatchEmbeddingCacheForTesting();
    setConfiguredKey(ApiKey::OpenAI, "");
  }

  void addOpportunity(const std::string& id, double cosine = 1) {
    Opportunity o;
    o.ID = id;
    o.Title = "Title of " + id;
    o.Synopsis = "Synopsis of " + id;
    opps.push_back(o);
    // The key is the text the engine will embed, not the ID. A test that edits the opportunity
    // afterwards has to register the cosine again under the new text.
    cosines[ideaMatchAIText(o)] = cosine;
    list.push_back(candidate(id));
  }
  // Program intent and mechanism of 70 stay clear of the caps, so OverallFit decides the outcome
  // unless a test lowers them. Investigator fit 50 and confidence 80 enter the sums worked out
  // below.
  static ideaMatchAIJudge judgment(std::string id, std::int64_t overall) {
    ideaMatchAIJudge j;
    j.OpportunityID = std::move(id);
    j.OverallFit = overall;
    j.ProgramIntentFit = j.MechanismFit = 70;
    j.InvestigatorFit = 50;
    j.Confidence = 80;
    return j;
  }
  // The engine writes its scores into list itself; tests read them back through result() after the
  // run.
  Result<ideaMatchAIStatus> run() {
    return applyIdeaMatchAI(Context::background(), {kIdea, state, person, list, opps});
  }
  // The reference points into list, so it does not survive a later addOpportunity or a clear. An
  // unknown ID throws and fails the test instead of yielding a blank result.
  ideaMatchResult& result(const std::string& id) {
    for (auto& c : list)
      if (c.Result.OpportunityID == id) return c.Result;
    throw std::out_of_range(id);
  }

  State state;
  Faculty person;
  std::vector<Opportunity> opps;
  std::vector<ideaMatchDeepCandidate> list;
  std::map<std::string, double> cosines;
  std::map<std::string, Embedding> embeddings;  // given in place of the scripted cosine
  std::map<std::string, std::vector<ideaMatchAIJudge>> judgments;
  std::map<std::size_t, std::string> batchErrors;
  std::optional<std::string> embedError;
  std::vector<std::vector<ideaMatchAIJudgeInput>> batches;
  std::vector<std::string> profiles;

 private:
  ideaMatchEmbeddingFunc savedEmbed_;
  ideaMatchJudgeFunc savedJudge_;
};

TEST_F(CloudAIFusion, JudgedAndUnjudgedResults) {
  addOpportunity("judged");
  addOpportunity("unjudged", 0.5);
  result("judged").CurrentSolicitationFit = 100;
  ideaMatchAIJudge j = judgment("judged", 75);
  j.Why = {"Fits the call.", "Clear aims."};
  j.Concerns = {"new concern"};
  j.Positioning = {"new positioning"};
  judgments["judged"] = {j};
  person.ID = "f1";
  person.Name = "Dana Reyes";

  Result<ideaMatchAIStatus> status = run();
  ASSERT_TRUE(status) << status.error().text();
  EXPECT_TRUE(status->Assisted);
  EXPECT_EQ(status->Engine, "openai");
  EXPECT_EQ(status->Model, "gpt-5.6-sol");
  EXPECT_EQ(status->EmbeddingModel, "text-embedding-3-large");
  EXPECT_EQ(status->Embedded, 2);
  EXPECT_EQ(status->CandidatePool, 2);
  EXPECT_EQ(status->Judged, 1);
  // The judge left one of its batch out: said, not taken for a score of 0.
  EXPECT_EQ(status->Warning,
            "Some AI judge batches failed; ORVANTA retained exhaustive embedding + deterministic "
            "scores for those candidates. AI judge answered 1 of 2 opportunities; not judged: "
            "unjudged");

  // idea = 0.08 x 100 + 0.80 x 75 + 0.12 x 100 = 80; with the researcher
  // 0.88 x 80 + 0.12 x 50 = 76.4.
  const ideaMatchResult& r = result("judged");
  EXPECT_EQ(r.AIEmbeddingFit, 100);
  EXPECT_EQ(r.AIJudgeFit, 75);
  EXPECT_EQ(r.IdeaFit, 80);
  EXPECT_EQ(r.AIInvestigatorFit, 50);
  EXPECT_EQ(r.OverallFit, 76);
  EXPECT_EQ(r.Band, "Strong fit");
  EXPECT_EQ(r.AIJudgeConfidence, 80);
  EXPECT_EQ(r.AnalysisConfidence, 74);  // 0.20 x 100 + 0.25 x 40 + 0.55 x 80
  // The judge's reasons are joined into one line with a prefix, while concerns and positioning
  // below are put in front one by one. The deterministic lines survive in all three.
  EXPECT_EQ(r.Why,
            (std::vector<std::string>{"AI judge: Fits the call. Clear aims.", "deterministic"}));
  EXPECT_EQ(r.Concerns, (std::vector<std::string>{"new concern", "old concern"}));
  EXPECT_EQ(r.Positioning, (std::vector<std::string>{"new positioning", "old positioning"}));

  // Embedding-fused only: 0.42 x 50 + 0.58 x 46 = 47.68.
  const ideaMatchResult& u = result("unjudged");
  EXPECT_EQ(u.AIEmbeddingFit, 46);
  // A researcher is selected here, yet overall and idea fit are equal: without a judgment there is
  // no investigator fit to blend in.
  EXPECT_EQ(u.OverallFit, 48);
  EXPECT_EQ(u.IdeaFit, 48);
  EXPECT_EQ(u.AIJudgeFit, 0);
  EXPECT_EQ(u.Band, "Exploratory");
  EXPECT_EQ(u.Why, std::vector<std::string>{"deterministic"});

  // Judged in order of embedding fit, with the researcher's profile.
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].size(), 2u);
  EXPECT_EQ(batches[0][0].OpportunityID, "judged");
  EXPECT_EQ(batches[0][0].EmbeddingFit, 100);
  EXPECT_EQ(batches[0][0].DeterministicCurrentFit, 100);
  EXPECT_TRUE(profiles[0].starts_with("Faculty: Dana Reyes\n"));
}

TEST_F(CloudAIFusion, MechanismAndProgrammeIntentCaps) {
  // Uncapped, the reading is 89.6, shown as 90. One mechanism sign is enough for the cap of 49:
  // the judge's flag, a judge score of 34 or a dimension of 29. The cap of 55 needs both a low
  // judged intent and a low intent dimension; with 35 instead of 30, or 40 instead of 39, the 90
  // stands. No researcher is set, so overall equals idea fit.
  struct Case {
    const char* name;
    bool mismatch;
    std::int64_t mechanismFit, intentFit, mechanismDim, intentDim;
    std::int64_t idea;
    const char* band;
  } cases[] = {
      {"flagged mismatch", true, 70, 70, 50, 50, 49, "Exploratory"},
      {"judge mechanism 34", false, 34, 70, 50, 50, 49, "Exploratory"},
      {"mechanism dimension 29", false, 70, 70, 29, 50, 49, "Exploratory"},
      {"intent 30 on dimension 39", false, 70, 30, 50, 39, 55, "Possible fit"},
      {"intent 30 on dimension 40", false, 70, 30, 50, 40, 90, "Excellent fit"},
      {"intent 35 on dimension 39", false, 70, 35, 50, 39, 90, "Excellent fit"},
  };
  for (const Case& c : cases) {
    // The cases reuse the ID "x", so the old entries must go or result() would find the first
    // case's candidate again.
    list.clear();
    opps.clear();
    addOpportunity("x");
    result("x").CurrentSolicitationFit = 100;
    result("x").Dimensions.Mechanism = c.mechanismDim;
    result("x").Dimensions.ProgramIntent = c.intentDim;
    ideaMatchAIJudge j = judgment("x", 87);  // 8 + 69.6 + 12 = 89.6
    j.MechanismMismatch = c.mismatch;
    j.MechanismFit = c.mechanismFit;
    j.ProgramIntentFit = c.intentFit;
    judgments["x"] = {j};
    ASSERT_TRUE(run()) << c.name;
    EXPECT_EQ(result("x").OverallFit, c.idea) << c.name;
    // The flag is passed on as the judge gave it; a cap caused by low scores alone does not set
    // it.
    EXPECT_EQ(result("x").AIMechanismMismatch, c.mismatch) << c.name;
    EXPECT_EQ(result("x").Band, c.band) << c.name;
  }
}

TEST_F(CloudAIFusion, KeepsOnlyPoolJudgmentsTheLaterWinning) {
  addOpportunity("a");
  addOpportunity("b");
  // The stranger "ghost" is dropped, and of the two answers for "a" the 60 replaces the 20. Judged
  // counts opportunities, not answers, hence 1.
  judgments["a"] = {judgment("a", 20), judgment("ghost", 99), judgment("a", 60)};
  Result<ideaMatchAIStatus> status = run();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Judged, 1);
  EXPECT_EQ(result("a").AIJudgeFit, 60);
  EXPECT_EQ(result("b").AIJudgeFit, 0);
}

TEST_F(CloudAIFusion, FailedBatchesLeaveAWarningAndTheOthersCount) {
  // The first 42 lead by embedding fit, 30 to 71 by solicitation fit: a pool
  // of 72; the last eight trail in both.
  for (int i = 0; i < 80; ++i) {
    const std::string id = "opp-" + std::to_string(i);
    // Cosines fall from 0.95 to 0.595, and those down to 0.85 share a fit of 100. So the tie has
    // to fall in list order for opp-16 to open batch three.
    addOpportunity(id, i < 72 ? 0.95 - 0.005 * i : 0.2);
    result(id).CurrentSolicitationFit = i < 72 ? i : 0;
    judgments[id] = {judgment(id, 70)};
  }
  // The keys count calls from 0, so these are the third and seventh batches. The second text
  // quotes the configured key to show that warnings are redacted as well as errors.
  batchErrors[2] = "OpenAI HTTP 500: batch three down";
  batchErrors[6] = "OpenAI HTTP 401: bad key sk-fusion-key";
  Result<ideaMatchAIStatus> status = run();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->CandidatePool, 72);
  EXPECT_EQ(batches.size(), 9u);
  for (const auto& b : batches) EXPECT_EQ(b.size(), 8u);
  // 72 in the pool less two failed batches of 8. The batches after a failure are still sent, which
  // is why nine were recorded.
  EXPECT_EQ(status->Judged, 56);
  EXPECT_EQ(status->Warning,
            "Some AI judge batches failed; ORVANTA retained exhaustive embedding + deterministic "
            "scores for those candidates. OpenAI HTTP 500: batch three down | OpenAI HTTP 401: "
            "bad key [redacted]");
  // Batch three held the pool's 17th to 24th by embedding fit.
  EXPECT_EQ(batches[2][0].OpportunityID, "opp-16");
  EXPECT_EQ(result("opp-16").AIJudgeFit, 0);
  EXPECT_EQ(result("opp-16").Band, ideaMatchDeepFitBand(result("opp-16").OverallFit));
  EXPECT_EQ(result("opp-15").AIJudgeFit, 70);
  EXPECT_EQ(result("opp-79").AIJudgeFit, 0);  // outside the pool
}

TEST_F(CloudAIFusion, JudgeInputCutsTheSynopsisAtAWholeCharacter) {
  addOpportunity("long");
  opps[0].Synopsis = "  a";
  // With the leading blanks trimmed, "a" is followed by characters that start at odd offsets: 1 +
  // 2 x 3,499 = 6,999 bytes, and one more would reach 7,001, past the limit of 7,000.
  for (int i = 0; i < 4000; ++i) opps[0].Synopsis += "é";
  opps[0].Agency = "NSF";
  cosines[ideaMatchAIText(opps[0])] = 1;
  ASSERT_TRUE(run());
  ASSERT_EQ(batches.size(), 1u);
  const ideaMatchAIJudgeInput& in = batches[0][0];
  EXPECT_EQ(in.Synopsis.size(), 6999u);
  EXPECT_TRUE(in.Synopsis.starts_with("aé"));
  EXPECT_EQ(in.Agency, "NSF");
  EXPECT_EQ(in.Title, "Title of long");
}

// Numbers JSON cannot carry still reach the engine through another
// provider: a number that is not finite is refused, and not cached.
TEST_F(CloudAIFusion, EmbeddingsThatAreNotFiniteAreRefusedAndNotCached) {
  addOpportunity("a", 0.85);
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    // The idea is the first text sent, so the refusal names embedding 0.
    embeddings[kIdea] = {bad, 1};
    Result<ideaMatchAIStatus> status = run();
    ASSERT_FALSE(status) << bad;
    EXPECT_EQ(status.error().text(),
              "AI semantic retrieval failed: embedding 0 from OpenAI response holds a number that "
              "is not finite");
    EXPECT_EQ(result("a").AIEmbeddingFit, 0);
  }
  // The same idea text now gets (1, 0) again. Had a bad vector been cached under it, this run
  // would still fail.
  embeddings.clear();
  ASSERT_TRUE(run());
  EXPECT_EQ(result("a").AIEmbeddingFit, 100);
}

TEST_F(CloudAIFusion, FailuresChangeNothing) {
  addOpportunity("a");
  // Fusion would give 0.42 x 50 + 0.58 x 100 = 79 here, so a 61 that is still there afterwards
  // shows that the failed run wrote nothing.
  result("a").OverallFit = 61;
  embedError = "OpenAI HTTP 503: down for sk-fusion-key";
  Result<ideaMatchAIStatus> status = run();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(),
            "AI semantic retrieval failed: OpenAI HTTP 503: down for [redacted]");
  EXPECT_EQ(result("a").OverallFit, 61);
  EXPECT_EQ(result("a").AIEmbeddingFit, 0);
  // Retrieval comes before judging, and its failure ends the run before a judge call is made.
  EXPECT_TRUE(batches.empty());

  // The scripted embedding error is still in place, so getting the key's message instead shows
  // that the key is checked before anything is sent.
  setConfiguredKey(ApiKey::OpenAI, "");
  status = run();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "OpenAI API key is not configured");
}

}  // namespace
}  // namespace orvanta
