// The keyed OpenAlex request with its retries, the works query and the
// per-provider outcome fields, against a fake OpenAlex on 127.0.0.1.

#include "expertise/openalex_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/api_keys.hpp"
#include "core/services.hpp"
#include "expertise/clock_fixture.hpp"
#include "expertise/openalex_profile.hpp"
#include "expertise/provider_attempts.hpp"
#include "json/encode.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_openalex.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
// A distinctive value, so that searching an error text or a stored message for it shows reliably
// whether the key leaked.
constexpr const char* kKey = "k-secret-77";

// Points the client at a local fake server, sets a key and replaces the retry waits with a
// recorder, so the tests run without the network and without sleeping. The clock is pinned by the
// base class, which makes date limits in queries repeatable.
class OpenAlexRequest : public test_support::PinnedClock {
 protected:
  void SetUp() override {
    PinnedClock::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to the real
    // service if the origin is refused.
    ASSERT_TRUE(setServiceOriginForTesting(Service::OpenAlex, server.origin()));
    setConfiguredKey(ApiKey::OpenAlex, kKey);
    // Notes each wait instead of sleeping. Returning true reports that the wait ran its whole
    // length, the same meaning sleepFor's result has in the cancellation test, so the client
    // carries on with its retries.
    setOpenAlexWaitForTesting([this](const Context&, std::chrono::nanoseconds d) {
      std::lock_guard lock(waitsMu);
      // Casting to seconds drops any fraction, so the expected lists compare whole seconds only.
      waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(d));
      return true;
    });
  }
  // Undoes the settings, which live outside the fixture and would otherwise carry over into later
  // tests. The wait hook captured this fixture, so it has to be cleared before the fixture is
  // destroyed. The base class goes last, mirroring SetUp.
  void TearDown() override {
    setOpenAlexWaitForTesting({});
    setConfiguredKey(ApiKey::OpenAlex, "");
    resetServiceSettingsForTesting();
    PinnedClock::TearDown();
  }

  // Sends one request through a new Fetcher and returns only its status; the parsed list is
  // dropped because these tests look at errors and at what the server received.
  Status getAuthors(std::string_view pathAndQuery = "/authors?search=Ana+Diaz") {
    Fetcher fetcher;
    oaAuthorList list;
    return openAlexGet(fetcher, server.url(pathAndQuery), list);
  }

  fake::FakeServer server;
  // Guards waits inside the hook; the tests read the list after the call has returned.
  std::mutex waitsMu;
  std::vector<std::chrono::seconds> waits;
};

TEST_F(OpenAlexRequest, WithoutAKeyNothingIsSent) {
  // A key of blanks counts as no key. The empty request list below shows that the check comes
  // before anything is sent.
  setConfiguredKey(ApiKey::OpenAlex, "  ");
  auto got = getAuthors();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "OpenAlex API key required");
  EXPECT_TRUE(server.requests().empty());
}

// Separates final answers from passing ones: a 404 is reported after one request and no wait,
// while a 503 is tried again.
TEST_F(OpenAlexRequest, StatusesAndRetries) {
  server.get("/authors", fake::FakeReply::text("gone", 404));
  auto got = getAuthors();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "OpenAlex HTTP 404");
  EXPECT_EQ(server.count("GET", "/authors"), 1u);
  EXPECT_TRUE(waits.empty());

  server.clearRequests();
  server.get("/authors", fake::FakeReply::text("busy", 503));
  got = getAuthors();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "OpenAlex HTTP 503");
  EXPECT_EQ(server.count("GET", "/authors"), 3u);
  // Three requests leave three waits, so a wait of 3 seconds follows the last failed try as well.
  // Changing the number of tries or the wait steps changes this list.
  EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{1s, 2s, 3s}));

  server.clearRequests();
  // clearRequests empties only the server's log, so the recorded waits need clearing on their own.
  // The 404 part left none behind, which is why the earlier step did without it.
  waits.clear();
  // One busy answer and then a good one: the request succeeds on the second try, after the first
  // wait of 1 second only.
  server.onSequence("GET", "/authors",
                    {fake::FakeReply::text("busy", 503),
                     fake::FakeReply::json(R"({"meta":{"count":0},"results":[]})")});
  EXPECT_TRUE(getAuthors());
  EXPECT_EQ(server.count("GET", "/authors"), 2u);
  EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{1s}));
}

TEST_F(OpenAlexRequest, BodyThatIsNotJSONIsNotRetried) {
  server.get("/authors", fake::FakeReply::text("<html>maintenance</html>"));
  auto got = getAuthors();
  ASSERT_FALSE(got);
  // Only the prefix is fixed, because the parser's own wording follows it. The single request
  // shows that an unreadable body is treated as final, unlike a 503.
  EXPECT_TRUE(got.error().text().starts_with("OpenAlex JSON: ")) << got.error().text();
  EXPECT_EQ(server.count("GET", "/authors"), 1u);
}

TEST_F(OpenAlexRequest, KeyReplacedAndQuerySortedAndEscaped) {
  server.get("/authors", fake::FakeReply::json(R"({"results":[]})"));
  // The address arrives with a stale key, parameters out of order and a bare comma in the filter,
  // so one request covers all three corrections.
  ASSERT_TRUE(getAuthors("/authors?search=Ana+Diaz&api_key=old&filter=a%3Ab,c&per_page=5"));
  ASSERT_EQ(server.requests().size(), 1u);
  // Parameters are ordered by name. The filter is decoded before it is escaped again: %3A stays
  // %3A instead of becoming %253A, and the bare comma becomes %2C. The old key is replaced, not
  // sent beside the new one.
  EXPECT_EQ(server.requests()[0].query,
            "api_key=k-secret-77&filter=a%3Ab%2Cc&per_page=5&search=Ana+Diaz");
}

TEST_F(OpenAlexRequest, WorksOfTheLastTenYearsNewestFirst) {
  fake::FakeOpenAlex world(server);
  // The works are added oldest first, so the expected order cannot come from insertion. Their
  // years sit on both sides of the limit: 2015 falls out and 2016, the first year allowed, stays.
  world.addAuthor({.ID = fake::FakeOpenAlex::uri("A1"), .DisplayName = "Ana Diaz"},
                  {oaWork{.ID = "W1", .Title = "Old", .PublicationYear = 2015},
                   oaWork{.ID = "W2", .Title = "Edge", .PublicationYear = 2016},
                   oaWork{.ID = "W3", .Title = "New", .PublicationYear = 2025}});
  Fetcher fetcher;
  auto works = worksForAuthor(fetcher, "https://openalex.org/A1");
  ASSERT_TRUE(works) << works.error().text();
  ASSERT_EQ(works->size(), 2u);
  EXPECT_EQ((*works)[0].Title, "New");
  EXPECT_EQ((*works)[0].Authorships[0].Author.ID, "https://openalex.org/A1");
  // at(0) throws if no request was recorded, which fails the test cleanly where an index would
  // read past the end.
  const auto sent = server.requests().at(0);
  // The author's full address is cut to its bare id for the filter, and the start date is worked
  // out from the pinned clock.
  EXPECT_EQ(sent.param("filter"), "authorships.author.id:A1,from_publication_date:2016-01-01");
  EXPECT_EQ(sent.param("sort"), "publication_date:desc");
  EXPECT_EQ(sent.param("per_page"), "100");
  // The whole field list is compared, so a field added to or taken from the query must be changed
  // here too.
  EXPECT_EQ(sent.param("select"),
            "id,title,publication_year,doi,cited_by_count,abstract_inverted_index,topics,"
            "primary_location,authorships");
}

// A works answer is an account of the author's works only with its list and
// its count, and with as many distinct works as the count promises on its
// one page of 100.
TEST_F(OpenAlexRequest, AWorksAnswerMustHoldItsListAndItsCount) {
  // Builds an answer whose ids cycle through the distinct ones. page(12, 1, 13) gives 13 entries,
  // the last of which has the id W0 again, so only 12 works are distinct. distinct must be above
  // zero because it is the divisor.
  const auto page = [](int distinct, int repeats, std::int64_t count) {
    oaWorkList list;
    list.Meta.Count = count;
    list.Results = List<oaWork>::emptyValue();
    for (int i = 0; i < distinct + repeats; ++i) {
      list.Results.push_back({.ID = "W" + std::to_string(i % distinct), .Title = "T"});
    }
    return json::encodeJSON(list);
  };
  // The rows go from no list, through a list without a count, to a list shorter than its count.
  // Distinct ids are counted, not entries, so 13 entries with one repeat are refused. A full page
  // of 100 is accepted against a count of 150, since one page cannot hold more, and an empty list
  // is accepted when the count is 0 too.
  struct Case {
    const char* name;
    std::string body;
    std::string error;  // empty: believed
  } cases[] = {
      {"{}", "{}", "OpenAlex answered the works of A1 without results"},
      {"results null", R"({"meta":{"count":13},"results":null})",
       "OpenAlex answered the works of A1 without results"},
      {"count missing", R"({"results":[{"id":"W1","title":"T"}]})",
       "OpenAlex answered the works of A1 without meta.count"},
      {"[] with its count", R"({"meta":{"count":13},"results":[]})",
       "OpenAlex answered 0 of 13 works of A1"},
      {"2 of 13", page(2, 0, 13), "OpenAlex answered 2 of 13 works of A1"},
      {"13 with a repeat among them", page(12, 1, 13), "OpenAlex answered 12 of 13 works of A1"},
      {"13 of 13", page(13, 0, 13), ""},
      {"100 of 150, the first page", page(100, 0, 150), ""},
      {"none of none", R"({"meta":{"count":0},"results":[]})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round replaces the reply for the same path, so a row sees only its own body.
    server.get("/works", fake::FakeReply::json(c.body));
    Fetcher fetcher;
    auto works = worksForAuthor(fetcher, "https://openalex.org/A1");
    // Turns success into an empty text, so accepted and refused answers go through one comparison.
    EXPECT_EQ(works ? "" : works.error().text(), c.error);
  }
}

TEST_F(OpenAlexRequest, TheKeyNeverReachesAnErrorOrAStoredMessage) {
  // Nothing listens on this port, so the request fails while connecting and the error comes from
  // the transport, whose text could repeat the address with the key in it.
  ASSERT_TRUE(setServiceOriginForTesting(Service::OpenAlex,
                                         "http://127.0.0.1:" + std::to_string(fake::closedPort())));
  Fetcher fetcher;
  oaAuthorList list;
  auto got = openAlexGet(fetcher, serviceURL(Service::OpenAlex, "/authors?search=x"), list);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text().find(kKey), std::string::npos) << got.error().text();
  ExpertiseProfile profile;
  setProviderAttemptMessage(&profile, "OpenAlex", got.error().text());
  // Without this check an empty message would satisfy the search for the key below and prove
  // nothing.
  EXPECT_FALSE(profile.OpenAlexValidationMessage.empty());
  EXPECT_EQ(profile.OpenAlexValidationMessage.find(kKey), std::string::npos);

  // Here the key is already in the address and %zz is not a valid escape, so the failure comes
  // from reading the address itself. That error must leave out the key as well.
  auto broken = openAlexGet(fetcher, "http://127.0.0.1:1/%zz?api_key=" + std::string(kKey), list);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text().find(kKey), std::string::npos) << broken.error().text();
}

TEST_F(OpenAlexRequest, CancelledJobEndsWithoutSleepingThroughTheWaits) {
  // The real waits, each noting whether it slept its whole length.
  std::vector<bool> sleptThrough;
  // Replaces the recording hook with one that really calls sleepFor and passes on its answer, so
  // the client sees a cancelled wait as it would in use.
  setOpenAlexWaitForTesting([&sleptThrough](const Context& ctx, std::chrono::nanoseconds d) {
    sleptThrough.push_back(sleepFor(ctx, d));
    return sleptThrough.back();
  });
  server.get("/authors", fake::FakeReply::text("busy", 503));
  std::stop_source stop;
  // The stop is requested before the first request, so the job is already cancelled when the
  // client starts.
  stop.request_stop();
  Fetcher fetcher{Context(stop.get_token())};
  oaAuthorList list;
  auto got = openAlexGet(fetcher, server.url("/authors?search=x"), list);
  ASSERT_FALSE(got);
  // The result must read as a cancellation and not as the 503 the server would give, so callers
  // can tell a stopped job from a failed service.
  EXPECT_TRUE(got.error().isCancelled()) << got.error().text();
  // Shows that the client did reach a wait; on an empty list the count below would be zero without
  // meaning anything.
  EXPECT_FALSE(sleptThrough.empty());
  EXPECT_EQ(std::count(sleptThrough.begin(), sleptThrough.end(), true), 0);
}

// A works list in the service's form whose second work lists other authors
// only: the author filter of the query is not taken on trust.
TEST_F(OpenAlexRequest, AWorkWithoutTheAuthorStaysOutOfTheProfile) {
  // The second work belongs to A5009, an author with a similar name, and carries many citations
  // and another topic, so letting it in would show up in several fields. Null and absent values
  // are mixed in on purpose of the same answer: null doi, source, abstract and primary_location
  // must all parse.
  server.get("/works", fake::FakeReply::json(R"({
    "meta": {"count": 3, "db_response_time_ms": 31, "page": 1, "per_page": 100},
    "results": [
      {"id": "https://openalex.org/W4390001", "title": "Bridge scour sensing", "publication_year": 2025,
       "doi": null, "cited_by_count": 4, "abstract_inverted_index": null,
       "primary_location": {"is_oa": false, "source": null},
       "topics": [{"id": "https://openalex.org/T10001", "display_name": "Scour Monitoring",
                   "score": 0.99, "subfield": {"id": 1, "display_name": "Civil Engineering"}}],
       "authorships": [{"author_position": "first", "author": {"id": "https://openalex.org/A5001",
         "display_name": "Ana Diaz", "orcid": null}, "institutions": []},
         {"author_position": "last", "author": {"id": "https://openalex.org/A5002",
         "display_name": "Raj Patel", "orcid": null}, "institutions": []}]},
      {"id": "https://openalex.org/W4390002", "title": "Protein folding kinetics", "publication_year": 2024,
       "doi": "https://doi.org/10.1000/pf.2", "cited_by_count": 90, "abstract_inverted_index": null,
       "primary_location": {"source": {"id": "https://openalex.org/S1", "display_name": "Biochem J"}},
       "topics": [{"id": "https://openalex.org/T20002", "display_name": "Protein Folding", "score": 0.97}],
       "authorships": [{"author_position": "first", "author": {"id": "https://openalex.org/A5009",
         "display_name": "A. Diaz", "orcid": null}, "institutions": []}]},
      {"id": "https://openalex.org/W4390003", "title": "Scour under ice", "publication_year": 2023,
       "doi": null, "cited_by_count": 0, "abstract_inverted_index": {"Ice": [0], "scour": [1]},
       "primary_location": null,
       "topics": [{"id": "https://openalex.org/T10001", "display_name": "Scour Monitoring", "score": 0.9}],
       "authorships": [{"author_position": "first", "author": {"id": "https://openalex.org/A5001",
         "display_name": "Ana Diaz", "orcid": null}, "institutions": []}]}]})"));
  Fetcher fetcher;
  auto works = worksForAuthor(fetcher, "A5001");
  ASSERT_TRUE(works) << works.error().text();
  // All three works come back here, the foreign one included. Dropping it is the job of
  // buildExpertiseProfile, which compares each work's authors with the given id.
  ASSERT_EQ(works->size(), 3u);
  ExpertiseProfile p =
      buildExpertiseProfile(oaAuthor{.ID = fake::FakeOpenAlex::uri("A5001")}, 90, {}, *works);
  ASSERT_EQ(p.Publications.size(), 2u);
  EXPECT_EQ(p.Publications[0].ID, "W4390001");
  EXPECT_EQ(p.Publications[1].ID, "W4390003");
  // Only A5002 shares a kept work with the author. The author is not their own coauthor, and A5009
  // appears only on the dropped work.
  EXPECT_EQ(p.CoauthorOpenAlexIDs, (List<std::string>{"A5002"}));
  ASSERT_EQ(p.Topics.size(), 1u);
  EXPECT_EQ(p.Topics[0].Name, "Scour Monitoring");
  // Both kept works carry the topic, so the count is 2; the dropped work's topic must not appear
  // at all.
  EXPECT_EQ(p.Topics[0].WorkCount, 2);
}

// An id is what follows the service's address prefix, and text without the prefix passes
// unchanged. A trailing slash is kept, so callers must not expect further tidying.
TEST(OpenAlexIDs, BareIdAndNoMatchError) {
  EXPECT_EQ(oaID("https://openalex.org/A123"), "A123");
  EXPECT_EQ(oaID("A123"), "A123");
  EXPECT_EQ(oaID("https://openalex.org/A123/"), "A123/");
  // The detail is blank, so the default sentence about the confidence threshold takes its place.
  Error e = authorNoMatchError("Crossref", "Ana Diaz", "  ");
  EXPECT_EQ(e.text(),
            "author no match: Crossref · Ana Diaz · no author identity met the confidence "
            "threshold");
  // The kind of an error survives wrapping, and the next check shows that it is not read from the
  // text: an ordinary error with similar words is not a no-match.
  EXPECT_TRUE(e.wrap("verify").isAuthorNoMatch());
  EXPECT_FALSE(Error("author no match").isAuthorNoMatch());
}

// Needs only the pinned clock, because the time of the last attempt is written with each outcome.
class ProviderAttempts : public test_support::PinnedClock {};

TEST_F(ProviderAttempts, OutcomeAndMessagePerProvider) {
  ExpertiseProfile p;
  // Provider names match without regard to case, and "Crossref API" stands for Crossref. The
  // status is trimmed and put in capitals, so " no match " is stored as "NO MATCH".
  setProviderAttemptOutcome(&p, "openalex", " no match ");
  setProviderAttemptOutcome(&p, "Crossref API", "matched");
  // A provider without fields in the profile is ignored and later reads back as an empty status; a
  // null profile on the next line is ignored too.
  setProviderAttemptOutcome(&p, "Scopus", "FAILED");
  setProviderAttemptOutcome(nullptr, "OpenAlex", "FAILED");
  EXPECT_EQ(p.OpenAlexValidationStatus, "NO MATCH");
  EXPECT_EQ(p.OpenAlexLastAttemptAt, test_support::kPinnedNowISO);
  EXPECT_EQ(providerAttemptStatus(p, "Crossref").status, "MATCHED");
  EXPECT_EQ(providerAttemptStatus(p, "Scopus").status, "");

  // 599 ASCII bytes and a two-byte character: the cut keeps whole characters.
  setProviderAttemptMessage(&p, "OpenAlex", "  " + std::string(599, 'x') + "\xC3\xA9 tail");
  // The two-byte character would end at byte 601, past the limit, so it goes as a whole. The
  // leading blanks are removed before measuring; if they were counted, fewer than 599 letters
  // would be left.
  EXPECT_EQ(p.OpenAlexValidationMessage, std::string(599, 'x'));
  setProviderAttemptMessage(&p, "Crossref", " ok ");
  EXPECT_EQ(p.CrossrefValidationMessage, "ok");
}

}  // namespace
}  // namespace orvanta
