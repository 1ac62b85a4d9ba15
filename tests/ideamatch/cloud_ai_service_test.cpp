// The cloud AI engine against the fake cloud AI service: the wire form of
// both calls, the reply variants and their errors, the key in error texts,
// and the embedding cache.

#include "ideamatch/cloud_ai_service.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>
#include <vector>

#include "core/api_keys.hpp"
#include "core/services.hpp"
#include "ideamatch/cloud_ai_engine.hpp"
#include "ideamatch/idea_fixture.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/openai_client.hpp"
#include "support/fake_cloud_ai.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using fake::FakeCloudAI;

// Error texts of the fake service quote the key they were sent, so tests can look for its
// replacement. The validation test uses a different key to tell the two apart.
const std::string kKey = "sk-test-0123456789abcdef";

// Runs the real client code over HTTP against a local server. The service origin, the configured
// key and the embedding cache are process-wide, so they are set before a test and put back after
// it.
class CloudAIService : public ::testing::Test {
 protected:
  void SetUp() override {
    setServiceOriginForTesting(Service::OpenAI, server.origin());
    setConfiguredKey(ApiKey::OpenAI, kKey);
    // Without this, texts embedded by an earlier test would be answered from the cache, and the
    // request counts below would come out too low.
    clearIdeaMatchEmbeddingCacheForTesting();
  }
  void TearDown() override {
    resetServiceSettingsForTesting();
    setConfiguredKey(ApiKey::OpenAI, "");
    clearIdeaMatchEmbeddingCacheForTesting();
  }

  // The fits 61 and 72 are distinct so that a mix-up between the two would show in the request
  // body. Fields left unset here, such as the agency, are expected to be absent from it.
  static ideaMatchAIJudgeInput input(std::string id) {
    ideaMatchAIJudgeInput in;
    in.OpportunityID = std::move(id);
    in.Title = "Title";
    in.Sponsor = "Sponsor";
    in.Synopsis = "Synopsis";
    in.DeterministicCurrentFit = 61;
    in.EmbeddingFit = 72;
    return in;
  }

  // One run of the engine over the catalogue, with nobody selected.
  Result<ideaMatchAIStatus> match(const std::string& idea,
                                  std::vector<ideaMatchDeepCandidate>& list) {
    // The researcher is blank, so the profile is empty and no investigator fit is blended in. The
    // scores are written into the caller's list.
    return applyIdeaMatchAI(ctx, {idea, state, nobody, list, opps});
  }

  fake::FakeServer server;
  // Built on the server, so it has to be declared after it: members are constructed in this order
  // and destroyed in reverse.
  FakeCloudAI service{server};
  const Context ctx = Context::background();
  const State state;
  const std::vector<Opportunity> opps = test_support::ideaCatalogue();
  const Faculty nobody;
};

TEST_F(CloudAIService, EmbeddingsPlacedByIndex) {
  const std::vector<std::string> texts{"alpha", "beta", "gamma"};
  // The shuffled reply lists its vectors out of order, so a client that trusted the position in
  // the array instead of the index field would fail in the second round.
  for (auto mode : {FakeCloudAI::Embeddings::Ordered, FakeCloudAI::Embeddings::Shuffled}) {
    service.setEmbeddings(mode);
    Result<std::vector<Embedding>> out = openAIEmbedTexts(ctx, texts, kKey);
    ASSERT_TRUE(out) << out.error().text();
    ASSERT_EQ(out->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*out)[i], FakeCloudAI::vectorFor(texts[i]));
  }
  const fake::RecordedRequest request = server.requests().back();
  EXPECT_EQ(request.path, "/v1/embeddings");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + kKey);
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  // Compared as text, so the order of the members and the lack of spaces are fixed too. This is
  // the body of the last call, the shuffled one.
  EXPECT_EQ(request.body, R"({"model":"text-embedding-3-large","input":["alpha","beta","gamma"]})");

  // At this level vectors of unequal length are accepted, and embeddingFit answers 0 for such a
  // pair. A whole match is stricter: it refuses the reply, as a later test shows.
  service.setEmbeddings(FakeCloudAI::Embeddings::WrongLength);
  Result<std::vector<Embedding>> shortFirst = openAIEmbedTexts(ctx, texts, kKey);
  ASSERT_TRUE(shortFirst);
  EXPECT_EQ((*shortFirst)[0].size(), 7u);
  EXPECT_EQ(embeddingFit((*shortFirst)[0], (*shortFirst)[1]), 0);
}

TEST_F(CloudAIService, EmbeddingErrors) {
  struct Case {
    FakeCloudAI::Embeddings mode;
    const char* error;
  } cases[] = {
      {FakeCloudAI::Embeddings::MissingIndex, "embedding 2 missing from OpenAI response"},
      {FakeCloudAI::Embeddings::Failing, "OpenAI HTTP 503: embeddings unavailable"},
  };
  for (const Case& c : cases) {
    service.setEmbeddings(c.mode);
    Result<std::vector<Embedding>> out = openAIEmbedTexts(ctx, {"a", "b", "c"}, kKey);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().text(), c.error);
  }
  // A blank key counts as no key, so the message is the same as for one never configured.
  EXPECT_EQ(openAIEmbedTexts(ctx, {"a"}, " ").error().text(), "OpenAI API key is not configured");
  // Valid JSON of the wrong shape: data is a string where an array belongs. The test fixes the
  // prefix alone and leaves the parser's own wording open.
  server.on("POST", "/v1/embeddings", fake::FakeReply::json(R"({"data":"none"})"));
  EXPECT_TRUE(openAIEmbedTexts(ctx, {"a"}, kKey).error().text().starts_with("decode embeddings: "));
}

TEST_F(CloudAIService, ValidationAndTheKeyInA401) {
  // A blank key is accepted without a request, so validation must not be read as proof that a key
  // is present.
  EXPECT_TRUE(validateOpenAIKey(ctx, "  \t"));
  EXPECT_TRUE(server.requests().empty());

  service.setEmbeddings(FakeCloudAI::Embeddings::Unauthorized);
  const std::string candidate = "sk-candidate-ABCDEFGHIJKLMNOP";
  Status checked = validateOpenAIKey(ctx, candidate);
  ASSERT_FALSE(checked);
  const std::string& text = checked.error().text();
  const std::string prefix = "OpenAI HTTP 401: ";
  ASSERT_TRUE(text.starts_with(prefix)) << text;
  // The second quote straddles byte 900 of the body: redacted whole, not cut in half.
  EXPECT_EQ(text.find("sk-c"), std::string::npos) << text;
  EXPECT_NE(text.find("Incorrect API key provided: [redacted]."), std::string::npos);
  EXPECT_NE(text.find("[redacted] repeated"), std::string::npos);
  // The limit of 900 bytes holds for the text after redaction. In the other order, a key cut in
  // half at the limit would no longer match and would stay visible.
  EXPECT_EQ(text.size() - prefix.size(), 900u);
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer " + candidate);
  EXPECT_EQ(configuredOpenAIKey(), kKey);  // the check leaves the configured key alone
}

// Services quote a rejected key inside JSON or a URL: every such form of it
// is the key.
TEST(RedactKey, EveryWrittenFormOfTheKey) {
  struct Case {
    const char* name;
    std::string key;
    std::string text;
    std::string redacted;
  } cases[] = {
      {"as it is", "sk-plain", "bad key sk-plain, sk-plain", "bad key [redacted], [redacted]"},
      {"JSON-escaped quote", "sk-a\"b", R"({"message":"Incorrect key sk-a\"b"})",
       R"({"message":"Incorrect key [redacted]"})"},
      {"JSON-escaped backslash", "sk-a\\b", R"("sk-a\\b")", R"("[redacted]")"},
      {"escaped as this program writes JSON", "sk-<x>&", R"(key "sk-\u003cx\u003e\u0026")",
       R"(key "[redacted]")"},
      {"percent-encoded", "sk-50%off", "GET /v1?key=sk-50%25off failed",
       "GET /v1?key=[redacted] failed"},
      {"percent-encoded in lower case", "sk-a/b", "url /x?k=sk-a%2fb and /x?k=sk-a%2Fb",
       "url /x?k=[redacted] and /x?k=[redacted]"},
      {"the longer form wins where two start together", "k\\", R"(k\\ end)", "[redacted] end"},
      {"a key inside the replacement text stays replaced once", "red", "red redacted",
       "[redacted] [redacted]acted"},
      {"blank key", " ", "text stays", "text stays"},
      // A service that writes JSON in ASCII only escapes every other
      // character, in either case of hex digits; a URL percent-encodes its
      // UTF-8 bytes.
      {"non-ASCII, JSON-escaped", "sk-ab\u00e9cd", R"({"error":"bad key sk-ab\u00e9cd"})",
       R"({"error":"bad key [redacted]"})"},
      {"non-ASCII, JSON-escaped in upper case", "sk-ab\u00e9cd", R"("sk-ab\u00E9cd")",
       R"("[redacted]")"},
      {"non-ASCII as it is and percent-encoded", "sk-ab\u00e9cd",
       "sk-ab\u00e9cd ?k=sk-ab%C3%A9cd ?k=sk-ab%c3%a9cd", "[redacted] ?k=[redacted] ?k=[redacted]"},
      {"outside the basic plane, as a surrogate pair", "sk-\U0001F511x",
       R"("sk-\ud83d\udd11x" and "sk-\uD83D\uDD11x")", R"("[redacted]" and "[redacted]")"},
      {"a slash escaped as JSON may write it", "sk-a/b", R"("sk-a\/b")", R"("[redacted]")"},
      {"every ASCII character escaped", "sk", R"("\u0073\u006B")", R"("[redacted]")"},
      {"a prefix of the key stays", "sk-ab\u00e9cd", "sk-ab\u00e9c and sk-ab\\u00e9",
       "sk-ab\u00e9c and sk-ab\\u00e9"},
  };
  // The text comes first and the key second. Both are strings, so swapping them would still
  // compile.
  for (const Case& c : cases) EXPECT_EQ(redactKey(c.text, c.key), c.redacted) << c.name;
}

// The key goes into a header line as it is: a line break inside would add a
// header of its own, and a service reading other bytes as Latin-1 would quote
// back a changed key ("sk-ab\u00c3\u00a9cd") that no redaction finds.
TEST_F(CloudAIService, KeysOtherThanPrintableASCIIMakeNoRequest) {
  // The list covers line breaks, a space, a tab, the delete character, control and blank
  // characters beyond ASCII, ordinary non-ASCII letters and symbols, and bytes that are not valid
  // UTF-8.
  for (const char* key :
       {"sk-line1\nX-Injected: yes", "sk-a\r\nb", "sk a", "sk-\tb", "sk-\x7f", "sk-\u0085x",
        "sk-\u00a0x", "sk-ab\u00e9cd", "sk-\U0001F511", "sk-\xff\xfe"}) {
    auto out = openAIEmbedTexts(ctx, {"a"}, key);
    ASSERT_FALSE(out) << key;
    EXPECT_EQ(out.error().text(),
              "OpenAI API key must hold printable ASCII characters only, with no blanks")
        << key;
    // The check offered to callers must give the same verdict as the client, or a key could be
    // accepted in one place and refused on use.
    EXPECT_FALSE(openAIKeyIsWellFormed(key)) << key;
  }
  EXPECT_TRUE(server.requests().empty());
  // Quotes, percent signs and angle brackets are printable ASCII and therefore allowed. Such keys
  // change their look in JSON or a URL, which is why redactKey has to know the escaped forms.
  EXPECT_TRUE(openAIKeyIsWellFormed("sk-proj_A1-b2.c3~\"%<>"));
}

TEST_F(CloudAIService, JudgeRequestForm) {
  ideaMatchAIJudgeInput in = input("opp-1");
  // These two are set on top of the shared input to show that they appear in the request once they
  // hold a value.
  in.ProgramMemoryFit = 64;
  in.Directorate = "CISE";
  Result<std::vector<ideaMatchAIJudge>> judged =
      openAIJudgeBatch(ctx, "An idea.", "Faculty: Dana", {in});
  ASSERT_TRUE(judged) << judged.error().text();
  const fake::RecordedRequest request = server.requests().back();
  EXPECT_EQ(request.path, "/v1/responses");
  EXPECT_EQ(request.header("Authorization"), "Bearer " + kKey);

  // The elements and string views taken below point into this parser's memory, so it must outlive
  // them and must not parse another document meanwhile.
  simdjson::dom::parser parser, inner;
  simdjson::dom::element body = parser.parse(request.body);
  std::vector<std::string_view> keys;
  // Walking the members checks their order and that there are no others, which lookups by name
  // would not show.
  for (auto field : simdjson::dom::object(body)) keys.push_back(field.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"model", "reasoning", "input", "text"}));
  EXPECT_EQ(std::string_view(body["model"]), "gpt-5.6-sol");
  EXPECT_EQ(std::string_view(body["reasoning"]["effort"]), "high");
  EXPECT_EQ(std::string_view(body["input"].at(0)["role"]), "system");
  const std::string_view instruction = body["input"].at(0)["content"];
  EXPECT_TRUE(instruction.starts_with("You are ORVANTA's scientific funding-fit judge."));
  // The wording is left free apart from its opening; the lower bound on the length catches an
  // instruction that was cut short or emptied.
  EXPECT_GT(instruction.size(), 1200u);
  EXPECT_EQ(std::string_view(body["input"].at(1)["role"]), "user");
  // The user message is a JSON document carried as a string inside the JSON body. The parser has
  // already removed the outer escaping, so the inner text can be compared as it stands.
  EXPECT_EQ(std::string_view(body["input"].at(1)["content"]),
            R"({"idea":"An idea.","faculty_profile":"Faculty: Dana","opportunities":[)"
            R"({"opportunity_id":"opp-1","title":"Title","sponsor":"Sponsor","directorate":"CISE",)"
            R"("synopsis":"Synopsis","deterministic_current_fit":61,"embedding_fit":72,)"
            R"("historical_program_memory_fit":64}]})");

  simdjson::dom::element format = body["text"]["format"];
  EXPECT_EQ(std::string_view(format["type"]), "json_schema");
  EXPECT_EQ(std::string_view(format["name"]), "orvanta_idea_match_judgment");
  EXPECT_TRUE(bool(format["strict"]));
  simdjson::dom::element schema = format["schema"];
  // A strict schema has to close its objects to further members and list its properties as
  // required, which is why required and properties are compared with the same list below.
  EXPECT_FALSE(bool(schema["additionalProperties"]));
  simdjson::dom::element items = schema["properties"]["results"]["items"];
  std::vector<std::string_view> required, properties;
  for (auto r : simdjson::dom::array(items["required"])) required.push_back(r);
  for (auto p : simdjson::dom::object(items["properties"])) properties.push_back(p.key);
  // Both lists are compared in order as well as content, so a new field has to be added in the
  // same place in each.
  const std::vector<std::string_view> order{
      "opportunity_id",     "overall_fit",   "scientific_fit", "objectives_fit",   "methods_fit",
      "program_intent_fit", "mechanism_fit", "novelty_fit",    "investigator_fit", "confidence",
      "mechanism_mismatch", "why",           "concerns",       "positioning"};
  EXPECT_EQ(required, order);
  EXPECT_EQ(properties, order);
  // The same 0 to 100 is enforced on the answer, where a later test has 140 and -1 refused. The
  // schema alone is not relied on.
  EXPECT_EQ(int64_t(items["properties"]["confidence"]["maximum"]), 100);
  EXPECT_EQ(int64_t(items["properties"]["why"]["maxItems"]), 4);
}

TEST_F(CloudAIService, JudgeReplyVariants) {
  ideaMatchAIJudge scripted;
  scripted.OpportunityID = "opp-1";
  scripted.OverallFit = 77;
  scripted.MechanismMismatch = true;
  scripted.Why = {"Because."};
  // The fake service returns this for opp-1; opp-2 has no script and gets the service's default
  // judgment.
  service.setJudgment(scripted);
  struct Case {
    FakeCloudAI::Judge how;
    const char* errorPrefix;  // nullptr: succeeds
  } cases[] = {
      {FakeCloudAI::Judge::Envelope, nullptr},
      {FakeCloudAI::Judge::ContentParts, nullptr},
      {FakeCloudAI::Judge::NotEnvelope, "decode Responses envelope: "},
      {FakeCloudAI::Judge::OutsideSchema, "decode structured AI judgment: "},
      {FakeCloudAI::Judge::Failing, "OpenAI HTTP 500: judge overloaded for opp-1 (key [redacted])"},
  };
  for (const Case& c : cases) {
    // The mode is set for opp-1 but decides the reply to the whole request, so a failure here also
    // costs opp-2 its judgment.
    service.setJudge("opp-1", c.how);
    Result<std::vector<ideaMatchAIJudge>> judged =
        openAIJudgeBatch(ctx, "idea", "", {input("opp-1"), input("opp-2")});
    if (!c.errorPrefix) {
      ASSERT_TRUE(judged) << judged.error().text();
      ASSERT_EQ(judged->size(), 2u);
      EXPECT_EQ((*judged)[0].OverallFit, 77);
      EXPECT_TRUE((*judged)[0].MechanismMismatch);
      EXPECT_EQ((*judged)[0].Why, std::vector<std::string>{"Because."});
      EXPECT_EQ((*judged)[1].OpportunityID, "opp-2");
    } else {
      ASSERT_FALSE(judged);
      // The decoder's own wording follows the prefix and is not fixed here. For the failing reply
      // the prefix includes the redacted key, so that part is checked too.
      EXPECT_TRUE(judged.error().text().starts_with(c.errorPrefix)) << judged.error().text();
    }
  }
  const std::size_t calls = server.requests().size();
  // An empty batch succeeds with no judgments and makes no request, so the number of calls must
  // stay where it was.
  EXPECT_TRUE(openAIJudgeBatch(ctx, "idea", "", {})->empty());
  EXPECT_EQ(server.requests().size(), calls);
}

TEST_F(CloudAIService, CacheSendsEachTextOnce) {
  std::vector<std::string> texts;
  for (int i = 0; i < 50; ++i) texts.push_back("text " + std::to_string(i));
  ASSERT_TRUE(cachedOpenAIEmbeddings(ctx, texts));
  EXPECT_EQ(server.count("POST", "/v1/embeddings"), 2u);  // 48 + 2
  EXPECT_EQ(service.embeddedTexts(), texts);

  // The insertion shifts the forty texts behind it by one. Cached vectors must therefore be found
  // by text, since a lookup by position would hand those texts their neighbours' vectors.
  texts.insert(texts.begin() + 10, "a new text");
  Result<std::vector<Embedding>> again = cachedOpenAIEmbeddings(ctx, texts);
  ASSERT_TRUE(again);
  // The 50 from the first call plus the new one; the known texts are not sent again.
  EXPECT_EQ(service.embeddedTexts().size(), 51u);
  EXPECT_EQ(service.embeddedTexts().back(), "a new text");
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ((*again)[i], FakeCloudAI::vectorFor(texts[i])) << i;
  EXPECT_EQ(embeddingCacheKey("m", "t").size(), 64u);
  // The model is part of the key, so vectors of one model are not served for another, with which
  // they could not be compared.
  EXPECT_NE(embeddingCacheKey("m", "t"), embeddingCacheKey("m2", "t"));
}

TEST_F(CloudAIService, FailingBatchKeepsEarlierBatchesCached) {
  std::vector<std::string> texts;
  // Sixty texts make two requests, of 48 and 12, so a failure can be placed after a success.
  for (int i = 0; i < 60; ++i) texts.push_back("doc " + std::to_string(i));
  // The first request gets 48 vectors of (1, 0), the second a 503. The value marks where a vector
  // came from when the results are checked at the end.
  server.onSequence("POST", "/v1/embeddings",
                    {fake::FakeReply::json([&] {
                       std::string out = R"({"data":[)";
                       for (int i = 0; i < 48; ++i)
                         out += (i ? "," : "") + std::string(R"({"index":)") + std::to_string(i) +
                                R"(,"embedding":[1,0]})";
                       return out + "]}";
                     }()),
                     fake::FakeReply::text("busy", 503)});
  Result<std::vector<Embedding>> first = cachedOpenAIEmbeddings(ctx, texts);
  // The call fails as a whole even though 48 vectors arrived; the gain shows only in the next
  // call.
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().text(), "OpenAI HTTP 503: busy");

  server.clearRequests();
  // Indexes start at 0 again because they count within one request. With just 12 vectors in this
  // reply, a client that sent all 60 texts again would find vectors missing and fail.
  server.on("POST", "/v1/embeddings", fake::FakeReply::json(R"({"data":[)" + [] {
              std::string items;
              for (int i = 0; i < 12; ++i)
                items += (i ? "," : "") + std::string(R"({"index":)") + std::to_string(i) +
                         R"(,"embedding":[0,1]})";
              return items;
            }() + "]}"));
  Result<std::vector<Embedding>> second = cachedOpenAIEmbeddings(ctx, texts);
  ASSERT_TRUE(second) << second.error().text();
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].body.find(R"("input":["doc 48",)"), std::string::npos);
  // (1, 0) can only come from the cache and (0, 1) only from the new reply, so the two halves were
  // joined in the right places.
  EXPECT_EQ((*second)[0], (Embedding{1, 0}));
  EXPECT_EQ((*second)[59], (Embedding{0, 1}));
}

// The catalogue's candidates, each with a deterministic reading of 50.
std::vector<ideaMatchDeepCandidate> catalogueCandidates(const std::vector<Opportunity>& opps) {
  std::vector<ideaMatchDeepCandidate> list;
  for (const Opportunity& o : opps) {
    ideaMatchDeepCandidate c;
    c.Result.OpportunityID = o.ID;
    c.Result.CurrentSolicitationFit = 50;
    c.Result.OverallFit = 50;
    c.Result.Band = "Possible fit";
    // Readings of 60 are well above the dimensions of 29 and 39 at which the engine's caps appear
    // in its own tests, so no cap distorts the fused scores checked below.
    c.Result.Dimensions.Mechanism = c.Result.Dimensions.ProgramIntent = 60;
    list.push_back(c);
  }
  return list;
}

// A judge answer outside its schema is no judgment: the batch is warned and
// its calls keep the embedding-fused reading; a batch answered in part warns
// for the calls it left out.
TEST_F(CloudAIService, JudgeAnswersOutsideTheSchemaAreWarnedNotFused) {
  // An answer that breaks the schema in its first result costs the whole batch, hence 0 judged. An
  // answer that is valid but short keeps what it holds: FirstOnly leaves one judged and six named
  // in the warning.
  struct Case {
    FakeCloudAI::Judge how;
    std::int64_t judged;
    const char* warning;  // a part of the warning; empty: none
  } cases[] = {
      {FakeCloudAI::Judge::Envelope, 7, ""},
      {FakeCloudAI::Judge::NoScores, 0,
       "decode structured AI judgment: results[0] has no overall_fit"},
      {FakeCloudAI::Judge::NullScores, 0,
       "decode structured AI judgment: results[0] has no overall_fit"},
      {FakeCloudAI::Judge::ScoreAbove, 0,
       "decode structured AI judgment: results[0].overall_fit is 140, outside 0-100"},
      {FakeCloudAI::Judge::ScoreBelow, 0,
       "decode structured AI judgment: results[0].confidence is -1, outside 0-100"},
      {FakeCloudAI::Judge::NoResults, 0,
       "decode structured AI judgment: the answer has no results"},
      {FakeCloudAI::Judge::NullResults, 0,
       "decode structured AI judgment: the answer has no results"},
      {FakeCloudAI::Judge::EmptyResults, 0, "AI judge answered 0 of 7 opportunities; not judged: "},
      {FakeCloudAI::Judge::FirstOnly, 1, "AI judge answered 1 of 7 opportunities; not judged: "},
      {FakeCloudAI::Judge::OutsideSchema, 0, "decode structured AI judgment: "},
      {FakeCloudAI::Judge::EmptyBody, 0, "decode Responses envelope: "},
  };
  for (const Case& c : cases) {
    const std::string name = c.warning;
    // The seven opportunities of the catalogue fit into one batch of at most 8, so a mode set for
    // one of them governs the reply for all.
    service.setJudge("opp-cyber", c.how);
    // The match writes into the list, so each case needs a fresh one, or scores from the case
    // before would pass for new ones.
    std::vector<ideaMatchDeepCandidate> list = catalogueCandidates(opps);
    Result<ideaMatchAIStatus> status = match("An idea.", list);
    // A judge that fails is no failure of the match: the run succeeds and reports the trouble in
    // the warning.
    ASSERT_TRUE(status) << name << ": " << status.error().text();
    EXPECT_EQ(status->Judged, c.judged) << name;
    if (name.empty()) {
      EXPECT_EQ(status->Warning, "");
    } else {
      EXPECT_TRUE(status->Warning.starts_with("Some AI judge batches failed; "))
          << name << ": " << status->Warning;
      EXPECT_NE(status->Warning.find(name), std::string::npos) << name << ": " << status->Warning;
    }
    std::int64_t unjudged = 0;
    for (const ideaMatchDeepCandidate& cand : list) {
      const ideaMatchResult& r = cand.Result;
      EXPECT_GT(r.AIEmbeddingFit, 0) << name << " " << r.OpportunityID;
      // A judge fit of 0 is read as not judged, so this works only while the service's scripted
      // scores are above 0.
      if (r.AIJudgeFit > 0) continue;
      ++unjudged;
      // The 50 is the candidates' solicitation fit. With an embedding fit of 100 the expected
      // score would be 21 + 58 = 79.
      EXPECT_EQ(r.OverallFit, ideaMatchClampScore(0.42 * 50 + 0.58 * double(r.AIEmbeddingFit)))
          << name << " " << r.OpportunityID;
      EXPECT_EQ(r.Band, ideaMatchDeepFitBand(r.OverallFit)) << name;
      // A batch answered in part names the opportunities it left out, so each unjudged ID must be
      // found in the text.
      if (name.starts_with("AI judge answered")) {
        EXPECT_NE(status->Warning.find(r.OpportunityID), std::string::npos) << name;
      }
    }
    EXPECT_EQ(unjudged, std::int64_t(opps.size()) - c.judged) << name;
  }
}

// An embedding outside its form fails the retrieval, changes no result and
// stays out of the cache, so the next match recovers once the service does.
TEST_F(CloudAIService, EmbeddingsOutsideTheirFormAreNeitherFusedNorCached) {
  // A match sends eight texts, the idea as number 0 and the seven opportunities as 1 to 7. That is
  // why the first bad vector is reported as 0 and the last one left out as 7.
  struct Case {
    FakeCloudAI::Embeddings mode;
    const char* error;
  } cases[] = {
      {FakeCloudAI::Embeddings::EmptyVector, "embedding 0 from OpenAI response is empty"},
      {FakeCloudAI::Embeddings::AllZero, "embedding 0 from OpenAI response is all zero"},
      {FakeCloudAI::Embeddings::WrongLength,
       "embeddings from OpenAI response differ in length (7 and 8 numbers)"},
      {FakeCloudAI::Embeddings::NotFinite, "decode embeddings: "},
      {FakeCloudAI::Embeddings::MissingIndex, "embedding 7 missing from OpenAI response"},
  };
  const std::string idea = "An idea about intrusion detection.";
  for (const Case& c : cases) {
    // The recovery at the end of the previous round filled the cache with good vectors for these
    // same texts. If they stayed, nothing would be sent and the bad mode would go unnoticed.
    clearIdeaMatchEmbeddingCacheForTesting();
    service.setEmbeddings(c.mode);
    std::vector<ideaMatchDeepCandidate> list = catalogueCandidates(opps);
    Result<ideaMatchAIStatus> failed = match(idea, list);
    EXPECT_FALSE(failed) << c.error;
    // The expectation above does not stop the test, so this guard keeps error() from being called
    // on a success.
    if (!failed) {
      EXPECT_TRUE(failed.error().text().starts_with(std::string("AI semantic retrieval failed: ") +
                                                    c.error))
          << failed.error().text();
    }
    for (const ideaMatchDeepCandidate& cand : list) {
      EXPECT_EQ(cand.Result.AIEmbeddingFit, 0) << c.error;
      // The value catalogueCandidates() put there, so a failed retrieval leaves the deterministic
      // reading in place.
      EXPECT_EQ(cand.Result.OverallFit, 50) << c.error;
    }

    service.setEmbeddings(FakeCloudAI::Embeddings::Ordered);
    // Same idea, same list and no clearing of the cache in between: a bad vector stored by the
    // failed run would be used again here.
    Result<ideaMatchAIStatus> recovered = match(idea, list);
    EXPECT_TRUE(recovered) << c.error;
    for (std::size_t i = 0; i < opps.size(); ++i) {
      EXPECT_EQ(list[i].Result.AIEmbeddingFit,
                embeddingFit(FakeCloudAI::vectorFor(idea),
                             FakeCloudAI::vectorFor(ideaMatchAIText(opps[i]))))
          << c.error << " " << opps[i].ID;
      // Keeps the comparison above from passing trivially with 0 on both sides.
      EXPECT_GT(list[i].Result.AIEmbeddingFit, 0) << c.error << " " << opps[i].ID;
    }
  }
}

// Two idea matches over one catalogue: the second sends only its idea.
TEST_F(CloudAIService, SecondMatchSendsOnlyTheNewIdea) {
  // Uses EXPECT throughout because the lambda returns a value, and the ASSERT macros can be used
  // only in functions returning void.
  const auto runOnce = [&](const std::string& idea) {
    std::vector<ideaMatchDeepCandidate> list = catalogueCandidates(opps);
    Result<ideaMatchAIStatus> status = match(idea, list);
    EXPECT_TRUE(status) << status.error().text();
    EXPECT_EQ(status->Judged, static_cast<std::int64_t>(opps.size()));
    return list;
  };
  runOnce("The first idea.");
  const std::size_t sent = service.embeddedTexts().size();
  // Seven opportunities and the idea, eight texts in all.
  EXPECT_EQ(sent, opps.size() + 1);
  const std::vector<ideaMatchDeepCandidate> second = runOnce("The second idea.");
  EXPECT_EQ(service.embeddedTexts().size(), sent + 1);
  EXPECT_EQ(service.embeddedTexts().back(), "The second idea.");
  // Only the embeddings are reused: the second idea is judged afresh for the whole catalogue.
  for (const auto& c : second) EXPECT_GT(c.Result.AIJudgeFit, 0) << c.Result.OpportunityID;
}

}  // namespace
}  // namespace orvanta
