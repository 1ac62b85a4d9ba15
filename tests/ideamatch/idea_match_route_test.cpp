/*
 * Drives the idea match handler from request body to reply, without a socket or router, and checks
 * status, exact message, ranked results and the progress record left behind. The fixture gives
 * each test its own App, folder and catalogue; a test changes the state, posts, then reads the
 * reply and the progress. Outside services are replaced through the award search hook or by a fake
 * server. Hooks, keys and service settings belong to the process rather than to the App, so they
 * have to be put back before the next test.
 */
#include "ideamatch/idea_match_route.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "core/api_keys.hpp"
#include "core/jobs.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "ideamatch/cloud_ai_service.hpp"
#include "ideamatch/idea_fixture.hpp"
#include "ideamatch/idea_pipeline.hpp"
#include "ideamatch/program_memory.hpp"
#include "support/fake_nsf_awards.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// Escapes quotes, backslashes, line breaks and tabs, and copies other bytes as they are, which
// keeps UTF-8 text whole. The text must not hold other control characters, because JSON does not
// allow them raw.
std::string jsonText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

// A request body: the abstract and any further members, already JSON.
std::string body(std::string_view abstract, std::string_view more = "") {
  // The further members come without a leading comma: body("x", "\"useAI\":true") gives
  // {"abstract":"x","useAI":true}.
  std::string out = "{\"abstract\":" + jsonText(abstract);
  if (!more.empty()) out += "," + std::string(more);
  return out + "}";
}

// An App over the fixture catalogue, saving into a folder of its own.
class IdeaMatchRouteTest : public testing::Test {
 protected:
  void SetUp() override {
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    app.state = test_support::ideaState();
  }
  void TearDown() override {
    // Job threads may still be using the App, so they have to finish before the hook is swapped
    // and the fixture's members are destroyed.
    EXPECT_TRUE(waitForJobThreads(60s));
    // The hook is a global that some tests replace with lambdas holding a pointer to their
    // fixture; left in place, it would be called after that fixture is gone.
    ideaMatchFetchNSFAwardMemory = fetchIdeaMatchNSFAwardMemory;
    resetServiceSettingsForTesting();
  }

  // Calls the handler on the test's own thread and returns when it does, so the progress read
  // afterwards is that of a finished request.
  Reply post(const std::string& text) {
    Request req;
    req.method = "POST";
    req.path = "/api/idea-match";
    req.body = text;
    Reply reply;
    handleIdeaMatch(app, req, reply);
    return reply;
  }

  // The element points into the fixture's parser, and the next parse overwrites it. Copy out what
  // is needed before parsing a second reply. The status check does not stop the test, but a
  // plain-text refusal then throws when the result is converted.
  simdjson::dom::element parse(const Reply& reply) {
    EXPECT_EQ(reply.status, 200) << reply.body;
    return parser.parse(reply.body);
  }

  Progress progress() {
    std::shared_lock lock(app.mu);
    return app.progress;
  }

  // Declared before the App so that it is destroyed after it; the folder outlives the object that
  // saves into it.
  test_support::TempDir dir;
  App app;
  simdjson::dom::parser parser;
};

// n copies of a text, joined with blanks.
std::string repeated(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i > 0 ? " " : "") + std::string(text);
  return out;
}

// English sentences with Cyrillic between them: 20 words of 11 letters
// (two bytes each), repeated until `cyrillicChars` characters are in.
std::string cyrillicAmongEnglish(int cyrillicChars) {
  // Each round adds 220 Cyrillic letters and one English sentence. Asking for 11,000 takes 50
  // rounds and gives 16,436 characters in 27,436 bytes, on opposite sides of a limit of 20,000.
  // The English sentences supply the words that make the idea readable.
  const std::string english =
      "We will build machine learning methods for intrusion detection in coastal ocean grids.";
  const std::string cyrillicWord = "исследовани";  // 11 characters, 22 bytes
  std::string out = english;
  for (int done = 0; done < cyrillicChars; done += 11 * 20)
    out += " " + repeated(cyrillicWord, 20) + " " + english;
  return out;
}

// Limits count characters (code points) and words as the page does: the
// white-space separated parts of the trimmed idea, whatever their bytes. The
// words are the catalogue's, so that every idea within the limits is readable.
TEST_F(IdeaMatchRouteTest, AbstractLimits) {
  // 20,000 characters in 22,000 bytes, the last a letter.
  const std::string long20000 =
      std::string(firstChars(repeated("éééé coastal ocean grid market energy", 600), 19999)) + "s";
  // 600 copies joined with blanks make 22,799 characters, cut to 19,999 and closed with an "s".
  // Had the cut ended on a blank, trimming would have shortened the idea; the check proves it sits
  // exactly on the limit, so the "e" added in the last case is the one character too many.
  ASSERT_EQ(countChars(trimSpace(long20000)), 20000u);
  const std::string cyrillic = cyrillicAmongEnglish(11000);
  ASSERT_GT(cyrillic.size(), 20000u);
  ASSERT_LT(countChars(cyrillic), 20000u);
  const std::string tooShort = "paste a research abstract or idea of at least 15 words\n";
  const std::string tooLong = "abstract is too long; keep the idea to at most 20,000 characters\n";
  const std::string sixteen =
      "grid ocean cyber market phase small grid ocean cyber market phase small grid ocean cyber "
      "market";
  struct Case {
    const char* name;
    std::string abstract;
    std::string failure;  // empty: accepted
  };
  // The minimum of 15 words is met exactly by the case with unusual spaces. If those spaces did
  // not separate words, its first three would count as one, leaving 13, and it would be refused.
  const std::vector<Case> cases = {
      {"16 words", sixteen, ""},
      {"blanks around do not count", "  \n" + sixteen + "\t ", ""},
      {"words apart by no-break and ideographic spaces",
       "grid\u00a0ocean\u3000cyber market phase small grid ocean cyber market phase small grid "
       "ocean cyber",
       ""},
      {"14 words",
       "grid ocean cyber market phase small grid ocean cyber market phase small grid "
       "ocean",
       tooShort},
      {"11,000 Cyrillic characters among English sentences", cyrillic, ""},
      {"20,000 characters, more bytes", long20000, ""},
      {"20,001 characters", long20000 + "e", tooLong},
  };
  for (const Case& c : cases) {
    const Reply reply = post(body(c.abstract));
    if (c.failure.empty()) {
      EXPECT_EQ(reply.status, 200) << c.name << ": " << reply.body;
    } else {
      // Length is judged once the job has its progress record, so the refusal is a 409 and also
      // shows there as a failure. The record holds the message without the newline that ends the
      // reply.
      EXPECT_EQ(reply.status, 409) << c.name;
      EXPECT_EQ(reply.body, c.failure) << c.name;
      EXPECT_EQ(progress().Stage, "Idea Match failed");
      EXPECT_EQ(progress().Error, trimSpace(c.failure));
    }
  }
}

// An idea the catalogue cannot read is refused before any job: the progress
// record and the stored state stay as they were. Words count when the
// retrieval keeps them, the open opportunities use them and they stand in
// prose, and they must make a quarter of the words the retrieval keeps.
TEST_F(IdeaMatchRouteTest, UnreadableIdeasAreRefused) {
  // The opening count takes two forms. It reads "4 distinct words" when the catalogue can use each
  // word that retrieval kept, or when none was kept, and "5 of its 23 distinct words" when some
  // were kept but cannot be used.
  const auto refusal = [](std::string_view found) {
    return "the idea has too few words Idea Match can read: " + std::string(found) +
           ", where at least 5 and at least a quarter are needed (it reads English words of three "
           "or more letters that the open opportunities use, and skips common words such as "
           "\"the\", \"and\" and \"research\", web addresses and program code); paste a few "
           "sentences in English that describe the research problem, methods and intended "
           "outcomes\n";
  };
  // Eighteen different words of three or more letters: retrieval keeps them, but no open call uses
  // them, so they raise the total without raising the readable count.
  const std::string unknown =
      "ant bee cat dog eel fox gnu hen ibis jay kea lark mole newt owl pig yak emu";
  struct Case {
    const char* name;
    std::string abstract;
    std::string failure;  // empty: accepted
  };
  // Both thresholds are needed. Five readable words among 23 are refused, since a quarter of 23 is
  // 5.75, while five among ten pass. Repeats do not help: 400 times "ocean" is one word. The ideas
  // also have 15 words or more, so that the length limit does not answer first.
  const std::vector<Case> cases = {
      {"stop words only",
       "the and for with from that this are into their will funding program proposal research "
       "university national science engineering project",
       refusal("0 distinct words")},
      {"400 one-letter words", repeated("a b c d e f g h", 50), refusal("0 distinct words")},
      {"Cyrillic", repeated("Мы изучаем устойчивость прибрежных экосистем", 4),
       refusal("0 distinct words")},
      {"words the catalogue does not use", unknown, refusal("0 of its 18 distinct words")},
      {"Lorem ipsum",
       "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
       "ut labore et dolore magna aliqua.",
       refusal("0 of its 16 distinct words")},
      {"web addresses whose paths hold the catalogue's words",
       repeated("https://www.example.org/ocean/coastal-grid-energy.html "
                "www.example.com/market/cyber/control",
                8),
       refusal("0 of its 2 distinct words")},
      {"a program listing with the catalogue's words in its names",
       "grid = load_grid(ocean_file); for cell in grid.cells: control(cell, energy) "
       "market[cell] = apply_market(cell); if cyber_attack(cell): alert(cell); "
       "return ocean_market",
       refusal("2 of its 14 distinct words")},
      {"a program listing whose docstring and comments are English",
       "def coastal_energy(grid, market):\n"
       "    \"\"\"Estimate the ocean energy of a coastal grid and the market it can\n"
       "    supply, with the cyber control of every cell.\"\"\"\n"
       "    total = 0\n"
       "    for cell in grid.cells:\n"
       "        # the energy of each ocean cell under cyber control\n"
       "        total += cell.energy * market.price(cell)\n"
       "    return total\n",
       refusal("0 of its 20 distinct words")},
      {"one word over and over", repeated("ocean", 400), refusal("1 distinct word")},
      {"four words among stop words", repeated("ocean the grid and market for energy", 3),
       refusal("4 distinct words")},
      {"five words among eighteen unknown ones", "ocean grid market energy cyber " + unknown,
       refusal("5 of its 23 distinct words")},
      // Accepted last: a run leaves the saved state behind.
      {"five words among stop words", repeated("ocean the grid and market for energy of cyber", 2),
       ""},
      {"five words among as many unknown ones",
       "ocean grid market energy cyber ant bee cat dog eel and the with from for that", ""},
  };
  for (const Case& c : cases) {
    {
      // Puts a recognisable stage in the record, so that a refusal which touched it would show.
      // The inner block frees the lock before the post, because the handler works on the same App.
      std::unique_lock lock(app.mu);
      app.progress = Progress{.Stage = "Refresh complete"};
    }
    const Reply reply = post(body(c.abstract));
    if (c.failure.empty()) {
      EXPECT_EQ(reply.status, 200) << c.name << ": " << reply.body;
      continue;
    }
    // This refusal comes before a job exists, hence 400 and an untouched record, where the length
    // limits give 409 and a failed stage.
    EXPECT_EQ(reply.status, 400) << c.name;
    EXPECT_EQ(reply.body, c.failure) << c.name;
    EXPECT_EQ(progress().Stage, "Refresh complete") << c.name;
    EXPECT_FALSE(std::filesystem::exists(app.statePath)) << c.name;
  }
}

TEST_F(IdeaMatchRouteTest, RefusedRequests) {
  Request get;
  get.method = "GET";
  Reply reply;
  handleIdeaMatch(app, get, reply);
  EXPECT_EQ(reply.status, 405);
  EXPECT_EQ(reply.body, "POST required\n");

  // A member that cannot be read is named; a score sent as null would rank
  // its opportunity as if the built-in AI had scored it 0.
  const std::string abstract = test_support::kIdeaAbstract;
  // The padded body is valid JSON, but its padding alone is 1,048,576 characters; it is refused
  // for its size with the same message as broken JSON. The other members are refused by type, and
  // entries inside a map are named with their path, such as localAiScores.opp-ai.
  const std::pair<std::string, const char*> refusals[] = {
      {"{not json", "valid JSON request required"},
      {body(abstract, "\"pad\":" + jsonText(std::string(1 << 20, 'x'))),
       "valid JSON request required"},
      {body(abstract, "\"maxResults\":12.5"),
       "maxResults must be an integer, not a number with a fraction or exponent"},
      {body(abstract, "\"maxResults\":\"12\""), "maxResults must be an integer, not a string"},
      {body(abstract, "\"useAI\":1"), "useAI must be a boolean, not an integer"},
      {body(abstract, R"("useAI":true,"localAiScores":{"opp-cyber":70,"opp-ai":null})"),
       "localAiScores.opp-ai must be an integer, not null"},
      {body(abstract, R"("useAI":true,"localAiScores":{"opp-cyber":"70"})"),
       "localAiScores.opp-cyber must be an integer, not a string"},
      {body(abstract, R"("localAiSignals":{"opp-cyber":null})"),
       "localAiSignals.opp-cyber must be an object, not null"},
  };
  for (const auto& [bad, refusal] : refusals) {
    const Reply r = post(bad);
    // Shows just the start of the body on failure, since one of them is over a megabyte long.
    EXPECT_EQ(r.status, 400) << bad.substr(0, 60);
    EXPECT_EQ(r.body, std::string(refusal) + "\n");
  }

  {
    // Pretends that another job is running. The flag is the test's own, so the test also has to
    // clear it, or the next post would get the busy message too.
    std::unique_lock lock(app.mu);
    app.progress.Running = true;
  }
  const Reply busy = post(body(abstract));
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(busy.body,
            "ORVANTA is already running another refresh, validation, matching, or Idea Match "
            "job\n");
  {
    std::unique_lock lock(app.mu);
    app.progress.Running = false;
  }

  // A blank time counts as no refresh at all. The catalogue still holds its open calls, so it is
  // the missing refresh alone that is refused here.
  app.state.LastOpportunityRefresh = " ";
  EXPECT_EQ(post(body(abstract)).body,
            "Idea Match requires a completed Refresh Opportunities run with at least one open "
            "opportunity\n");
}

TEST_F(IdeaMatchRouteTest, GroundingRefusals) {
  // Shared by five cases: a disabled researcher, department, college or institution gives the same
  // answer as an id that does not exist.
  const std::string notFound =
      "select an enabled faculty member before using research-profile grounding\n";
  struct Case {
    const char* name;
    std::function<void(State&)> change;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"person disabled", [](State& s) { s.Faculty[0].Enabled = false; }, notFound},
      {"department disabled", [](State& s) { s.Departments[0].Enabled = false; }, notFound},
      {"college disabled", [](State& s) { s.Colleges[0].Enabled = false; }, notFound},
      {"institution disabled", [](State& s) { s.Institutions[0].Enabled = false; }, notFound},
      {"unknown id", [](State& s) { s.Faculty[0].ID = "someone-else"; }, notFound},
      {"not validated",
       [](State& s) { s.Faculty[0].Expertise.OpenAlexValidationStatus = "NO MATCH"; },
       "the selected faculty member must be validated with OpenAlex or Crossref before "
       "research-profile grounding can be used\n"},
      {"no evidence",
       [](State& s) {
         // The status stays MATCHED, so the request passes the validation check and is stopped by
         // the lack of evidence. Research text made of blanks does not count as evidence.
         s.Faculty[0].Research = " ";
         s.Faculty[0].Expertise.Publications = {};
       },
       "the selected faculty member is validated but does not yet have usable research "
       "evidence; update scholarly evidence before using profile grounding\n"},
  };
  // The id is sent with blanks around it. The last two cases are refused for reasons that apply to
  // a researcher who was found, which shows that the id is trimmed before the lookup.
  const std::string request =
      body(test_support::kIdeaAbstract, "\"useResearchProfile\":true,\"facultyId\":\" fac-1 \"");
  for (const Case& c : cases) {
    // Each case starts from a new state, so one change cannot hide the effect of the next.
    app.state = test_support::ideaState();
    test_support::addGroundingResearcher(app.state);
    c.change(app.state);
    const Reply reply = post(request);
    EXPECT_EQ(reply.status, 409) << c.name;
    EXPECT_EQ(reply.body, c.want) << c.name;
  }

  // Without grounding the id is never read.
  app.state = test_support::ideaState();
  EXPECT_EQ(post(body(test_support::kIdeaAbstract, "\"facultyId\":\"nobody\"")).status, 200);
}

TEST_F(IdeaMatchRouteTest, GroundedReply) {
  test_support::addGroundingResearcher(app.state);
  const Reply reply = post(
      body(test_support::kIdeaAbstract, "\"useResearchProfile\":true,\"facultyId\":\"fac-1\""));
  auto doc = parse(reply);
  EXPECT_EQ(std::string_view(doc["mode"]), "researcher-grounded");
  // Compared as text, so the names, order and number types of the members are fixed along with
  // their values. The department and institution appear by name, reached through the ids on the
  // researcher.
  EXPECT_EQ(simdjson::to_string(doc["profile"]),
            R"({"facultyId":"fac-1","name":"Dana Reyes","department":"Computer Science",)"
            R"("institution":"Quarry University","evidenceConfidence":77,"publicationCount":2,)"
            R"("topicCount":0})");
  auto top = doc["results"].at(0);
  EXPECT_EQ(std::string_view(top["opportunityId"]), "opp-cyber");
  EXPECT_GT(int64_t(top["researcherFit"]), 0);
  // The paper on intrusion detection has to precede the one on coral reefs, which has nothing in
  // common with the idea.
  EXPECT_EQ(std::string_view(top["profileEvidence"].at(0)["title"]),
            "Federated intrusion detection for industrial control networks");
  EXPECT_TRUE(std::string_view(doc["method"])
                  .ends_with("publication evidence is re-ranked specifically for the pasted idea "
                             "and each opportunity."));
}

TEST_F(IdeaMatchRouteTest, EngineNames) {
  setConfiguredKey(ApiKey::OpenAI, "");
  const std::string all =
      R"("localAiScores":{"opp-cyber":70,"opp-ai":60,"opp-edu":50,"opp-ocean":10,"opp-sbir":5,)"
      R"("opp-grid":40,"opp-closed":90})";
  // Leaves out opp-grid but keeps the closed call, so it still has six entries, as many as there
  // are open calls. It is refused all the same, because coverage is checked by id and not by
  // number.
  const std::string missingOne =
      R"("localAiScores":{"opp-cyber":70,"opp-ai":60,"opp-edu":50,"opp-ocean":10,"opp-sbir":5,)"
      R"("opp-closed":90})";
  struct Case {
    const char* name;
    std::string more;
    std::string failure;  // empty: answered 200
  };
  // Names are matched without regard to case or outer blanks, as " OpenAI " and "Builtin" show,
  // yet an unknown name is quoted back exactly as sent. A selected engine that cannot do its work
  // ends the match with 409 rather than falling back to the deterministic ranking.
  const std::vector<Case> cases = {
      {"cloud engine without a key", R"("useAI":true,"aiEngine":" OpenAI ")",
       "OpenAI Enhanced Idea Match was selected but no OpenAI API key is configured"},
      {"empty name is the built-in engine", R"("useAI":true,"aiEngine":"")",
       "Built-in Neural AI did not provide semantic scores. ORVANTA stopped instead of silently "
       "substituting a non-neural matcher; repair/test the built-in AI and retry"},
      {"one open opportunity missing", R"("useAI":true,"aiEngine":"local-neural",)" + missingOne,
       "Built-in Neural AI returned incomplete coverage: 1 of 6 open opportunities are missing "
       "neural scores"},
      {"unknown engine quoted as sent", R"("useAI":true,"aiEngine":" Neural")",
       "unknown Idea Match AI engine \" Neural\""},
      {"full coverage, closed extra harmless", R"("useAI":true,"aiEngine":"Builtin",)" + all, ""},
      {"deterministic", R"("useAI":true,"aiEngine":"deterministic")", ""},
      {"useAI false ignores the engine", R"("useAI":false,"aiEngine":"bogus")", ""},
  };
  for (const Case& c : cases) {
    const Reply reply = post(body(test_support::kIdeaAbstract, c.more));
    if (!c.failure.empty()) {
      EXPECT_EQ(reply.status, 409) << c.name;
      EXPECT_EQ(reply.body, c.failure + "\n") << c.name;
      continue;
    }
    ASSERT_EQ(reply.status, 200) << c.name << ": " << reply.body;
    // Only the built-in engine with full coverage reports an engine.
    const bool assisted = c.more.find("localAiScores") != std::string::npos;
    // Among the accepted cases, scores are sent in one alone, so their presence tells which reply
    // must name an engine. The others may hold no member whose name starts with "ai".
    EXPECT_EQ(reply.body.find("\"aiEngine\":\"builtin-neural\"") != std::string::npos, assisted)
        << c.name;
    if (!assisted) {
      EXPECT_EQ(reply.body.find("\"ai"), std::string::npos) << c.name;
    }
  }
}

TEST_F(IdeaMatchRouteTest, MethodTexts) {
  const std::string base =
      "Idea Match v7: exhaustive multi-view neural + structured scientific analysis of the "
      "current solicitation. Every open opportunity receives deterministic scientific/mechanism "
      "analysis; Program Memory is historical evidence and a recall route rather than proof of "
      "current fit.";
  // Returns a copy, because the text lives in the shared parser and the next call would overwrite
  // it.
  auto method = [&](std::string_view more) {
    auto doc = parse(post(body(test_support::kIdeaAbstract, more)));
    return std::string(std::string_view(doc["method"]));
  };
  EXPECT_EQ(method(R"("useAI":true,"aiEngine":"deterministic")"), base);
  // Scores of 1 are enough to enable the engine: what it requires is a score for each open call,
  // not a high one.
  EXPECT_TRUE(method(R"("useAI":true,"aiEngine":"builtin","localAiScores":{"opp-cyber":1,)"
                     R"("opp-ai":1,"opp-edu":1,"opp-ocean":1,"opp-sbir":1,"opp-grid":1})")
                  .starts_with(base + " Built-in Neural AI is enabled:"));
  EXPECT_TRUE(method(R"("useNsfAwardMemory":true)").starts_with(base + " NSF Program Memory"));
}

// A catalogue of n opportunities as strong as the idea can make them.
std::vector<Opportunity> strongCatalogue(int n) {
  // The calls are identical except for their ids, so they tie on score and title. Counting from
  // 100 keeps the ids at three digits, and their text order is then also their number order.
  std::vector<Opportunity> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(test_support::ideaOpportunity(
        "strong-" + std::to_string(100 + i), "Network Intrusion Detection Research",
        test_support::kIdeaAbstract + " The program supports fundamental research on "
                                      "intrusion detection.",
        "CISE"));
  }
  return out;
}

TEST_F(IdeaMatchRouteTest, CountsAndResultLimits) {
  // With 40 calls and 12 results asked for, the counts show that analysis and strength are taken
  // over the whole catalogue and only the returned list is cut.
  app.state.Opportunities = strongCatalogue(40);
  auto doc = parse(post(body(test_support::kIdeaAbstract, R"("maxResults":12)")));
  EXPECT_EQ(int64_t(doc["openOpportunities"]), 40);
  EXPECT_EQ(int64_t(doc["deepAnalyzed"]), 40);
  EXPECT_EQ(simdjson::dom::array(doc["results"]).size(), 12u);
  EXPECT_EQ(int64_t(doc["strongMatches"]), 40);
  EXPECT_EQ(int64_t(doc["suppressedWeak"]), 0);
  EXPECT_EQ(std::string_view(doc["catalogAssessment"]),
            "ORVANTA found 40 strong or excellent matches, ranked mainly by the research "
            "language the idea shares with each solicitation; check each against the full "
            "solicitation.");
  const Progress done = progress();
  EXPECT_EQ(done.Stage, "Idea Match complete");
  EXPECT_EQ(done.Detail, "Ranked 12 returned opportunities from 40 current open opportunities");
  EXPECT_EQ(done.Percent, 100);
  EXPECT_EQ(done.Completed, 40);
  EXPECT_EQ(done.Total, 40);
  EXPECT_FALSE(done.Running);

  app.state.Opportunities = strongCatalogue(15);
  // A missing limit and 0 both mean the default of 12, and 3 is raised to the minimum of 5. 2000
  // returns the 15 calls there are, too few to show the upper bound of 1000, which is why that is
  // checked on the function itself below.
  for (auto [more, want] :
       std::vector<std::pair<std::string, std::size_t>>{{"", 12},
                                                        {R"("maxResults":0)", 12},
                                                        {R"("maxResults":3)", 5},
                                                        {R"("maxResults":2000)", 15}}) {
    auto d = parse(post(body(test_support::kIdeaAbstract, more)));
    EXPECT_EQ(simdjson::dom::array(d["results"]).size(), want) << more;
  }
  EXPECT_EQ(ideaMatchEffectiveResultCount(2000), 1000);
  EXPECT_EQ(ideaMatchEffectiveResultCount(-4), 12);
}

TEST_F(IdeaMatchRouteTest, TiesByTitleThenRetrievalOrder) {
  // The first and last calls get a title with a full stop, which sorts after the plain one. Within
  // each title the catalogue order holds, and the ids show that they play no part: "z-first" stays
  // ahead of "a-second".
  std::vector<Opportunity> opps = strongCatalogue(4);
  opps[0].Title = "Network Intrusion Detection Research.";
  opps[1].ID = "z-first";
  opps[2].ID = "a-second";
  opps[3].Title = "Network Intrusion Detection Research.";
  app.state.Opportunities = opps;
  auto doc = parse(post(body(test_support::kIdeaAbstract)));
  std::vector<std::string_view> ids;
  for (auto r : simdjson::dom::array(doc["results"])) ids.push_back(r["opportunityId"]);
  EXPECT_EQ(ids,
            (std::vector<std::string_view>{"z-first", "a-second", "strong-100", "strong-103"}));
}

// A card that no evidence speaks for and that its mechanism caps gives the
// cap as its reason, never that it survived the program-purpose check. The
// idea states research (what it tests), so a call of another kind caps it.
TEST_F(IdeaMatchRouteTest, RetrievalWithoutSharedTermsAndTheCapAsTheReason) {
  // The market call shares no word with the idea except the common "for". The reefs call supplies
  // the words that make the idea readable at all; without it the request would be refused before
  // any card was ranked.
  app.state.Opportunities = {
      test_support::ideaOpportunity(
          "market", "Commercial Product Market Program",
          "Startups bring a commercial product to market for customers quickly."),
      test_support::ideaOpportunity(
          "reefs", "Coral Reef Ecology",
          "Ocean warming, plankton blooms, coastal shelves, summer season, coral reefs, waters "
          "and thermal tolerance.")};
  auto doc = parse(post(body(
      "We will test whether ocean warming shifts plankton blooms along coastal shelves each summer "
      "season. Coral reefs bleach when waters warm beyond their thermal tolerance for weeks.")));
  auto r = doc["results"].at(1);
  // Stops here if the order changes, since the values below belong to the market card.
  ASSERT_EQ(std::string_view(r["opportunityId"]), "market");
  const int64_t lexical = r["components"]["lexical"];
  const int64_t title = r["components"]["titleDirectorate"];
  // With no shared terms, retrieval is just this blend: a lexical score of 10 and a title score of
  // 5 would give 8 + 1 = 9.
  EXPECT_EQ(int64_t(r["dimensions"]["retrieval"]),
            std::lround(0.8 * double(lexical) + 0.2 * double(title)));
  EXPECT_EQ(int64_t(r["dimensions"]["mechanism"]), 30);
  // The whole list is compared, so the cap has to be the single reason given.
  EXPECT_EQ(simdjson::to_string(r["why"]),
            R"(["The program-purpose check holds this opportunity at 49 or below: its funding )"
            R"(mechanism does not suit what the idea proposes."])");
}

// A live award search that stands in for the real one: it cancels the job
// through the cancel route, just before the deep analysis starts.
TEST_F(IdeaMatchRouteTest, CancelBeforeDeepAnalysis) {
  // The cancel is sent from inside the search, on the thread that runs the match, so it arrives at
  // the same point in each run. The empty result that follows is a normal answer; it is the cancel
  // that ends the match.
  ideaMatchFetchNSFAwardMemory = [this](const Context&, std::string_view) {
    Request cancel;
    cancel.method = "POST";
    Reply ignored;
    handleCancelWork(app, cancel, ignored);
    return ideaMatchAwardMemoryFetchResult{};
  };
  const Reply reply = post(body(test_support::kIdeaAbstract, R"("useNsfAwardMemory":true)"));
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body, "Idea Match cancelled\n");
  const Progress p = progress();
  EXPECT_EQ(p.Stage, "Idea Match cancelled");
  EXPECT_EQ(p.Detail, "Idea Match stopped before completing the ranked catalog.");
  // A cancelled job leaves no error, unlike a failed one, which repeats its message here.
  EXPECT_EQ(p.Error, "");
  EXPECT_FALSE(p.Running);
}

// A cancel while the cloud engine waits for the service ends the match as
// cancelled; it never answers with the deterministic ranking as complete.
TEST_F(IdeaMatchRouteTest, CancelDuringAHeldCloudCall) {
  fake::FakeServer server;
  setServiceOriginForTesting(Service::OpenAI, server.origin());
  setConfiguredKey(ApiKey::OpenAI, "sk-test-0123456789abcdef");
  // Embeddings kept from an earlier test could answer without a request, and the wait for one
  // below would then run out.
  clearIdeaMatchEmbeddingCacheForTesting();
  fake::FakeReply held = fake::FakeReply::json(R"({"data":[]})");
  held.held = true;  // never released: only the cancel can end the call
  server.on("POST", "/v1/embeddings", held);
  Reply reply;
  // The post blocks until the held call ends, so it needs a thread of its own. Its reply may be
  // read only after the join.
  std::thread matching([&] {
    reply = post(body(test_support::kIdeaAbstract, R"("useAI":true,"aiEngine":"openai")"));
  });
  // Waiting for the request to arrive makes sure that the cancel meets a call in progress and not
  // a match that has yet to reach the service.
  ASSERT_TRUE(server.waitForRequests(1, 30s));
  Request cancel;
  cancel.method = "POST";
  Reply ignored;
  handleCancelWork(app, cancel, ignored);
  matching.join();
  setConfiguredKey(ApiKey::OpenAI, "");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body, "Idea Match cancelled\n");
  const Progress p = progress();
  EXPECT_EQ(p.Stage, "Idea Match cancelled");
  EXPECT_EQ(p.Error, "");
}

// Every record the run writes, not samples a busy machine might miss.
TEST_F(IdeaMatchRouteTest, ProgressRisesWithinItsStretch) {
  app.state.Opportunities = strongCatalogue(120);
  std::vector<Progress> seen;
  // The observer writes to a local vector, so it is removed as soon as the post returns.
  setIdeaMatchProgressObserverForTesting([&seen](const Progress& p) { seen.push_back(p); });
  const Reply reply = post(body(test_support::kIdeaAbstract));
  setIdeaMatchProgressObserverForTesting({});
  EXPECT_EQ(reply.status, 200);
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The observed records stay between 66 and 99 and may repeat a value but not fall: 70, 70, 71
    // passes and 71, 70 does not. The 100 belongs to the final "Idea Match complete" record, which
    // is not among those observed.
    EXPECT_GE(seen[i].Percent, 66);
    EXPECT_LE(seen[i].Percent, 99);
    if (i > 0) {
      EXPECT_GE(seen[i].Percent, seen[i - 1].Percent);
    }
    EXPECT_TRUE(seen[i].Stage.starts_with("Idea Match · ")) << seen[i].Stage;
  }
}

// The built-in engine with the ledger and the live NSF award memory: a ledger
// award of the cyber programme becomes precedent, and the memory reports what
// the fake awards service returned.
TEST_F(IdeaMatchRouteTest, BuiltinEngineWithProgramMemory) {
  fake::FakeServer server;
  setServiceOriginForTesting(Service::NsfAwardsApi, server.origin());
  server.setHandler([](const fake::RecordedRequest& r) -> std::optional<fake::FakeReply> {
    // Answers the awards path alone, with one award whose number differs from that of the ledger
    // award, so the reply shows which source an award came from.
    if (r.path != fake::FakeNSFAwards::kPath) return std::nullopt;
    return fake::FakeReply::json(
        fake::FakeNSFAwards::replyBody({{{"id", "2300001"},
                                         {"title", "Federated intrusion detection for utilities"},
                                         {"fundProgramName", "Secure and Trustworthy Cyberspace"},
                                         {"abstractText", test_support::kIdeaAbstract}}},
                                       -1));
  });
  FundedProject ledger;
  ledger.ID = "ledger-1";
  ledger.Title = "Machine learning intrusion detection for industrial control networks";
  ledger.Abstract = test_support::kIdeaAbstract;
  // The same text as the title of opp-cyber, which ties this award to that call; its abstract is
  // the idea itself, so the two are as close as they can be.
  ledger.Program = "Secure and Trustworthy Cyberspace";
  ledger.Sponsor = "National Science Foundation";
  ledger.Agency = "NSF";
  ledger.AwardNumber = "2100001";
  app.state.FundedProjects = {ledger};
  // The scores cover the six open calls, as the engine requires. The signals are given for one
  // call alone, and the match still succeeds.
  const std::string scores =
      R"("localAiScores":{"opp-cyber":80,"opp-ai":60,"opp-edu":50,"opp-ocean":10,"opp-sbir":5,)"
      R"("opp-grid":40},"localAiSignals":{"opp-cyber":{"global":80,"core":85,"identity":75}})";
  const Reply reply =
      post(body(test_support::kIdeaAbstract,
                R"("useAI":true,"aiEngine":"builtin","useNsfAwardMemory":true,)" + scores));
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_NE(reply.body.find(R"("aiEngine":"builtin-neural")"), std::string::npos);
  EXPECT_NE(reply.body.find(R"("awardMemorySearched":1)"), std::string::npos) << reply.body;
  EXPECT_NE(reply.body.find(R"("awardId":"2100001")"), std::string::npos);
  EXPECT_NE(reply.body.find("NSF Program Memory searched 1 award record(s)"), std::string::npos);
  EXPECT_EQ(reply.body.find("nsf-memory-"), std::string::npos);  // never stored nor shown by id
  // The fetched award serves this match without joining the stored projects, so the ledger award
  // is still the only one.
  EXPECT_TRUE(app.state.FundedProjects.size() == 1);
}

}  // namespace
}  // namespace orvanta
