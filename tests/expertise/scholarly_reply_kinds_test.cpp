// The roster run against every kind of reply OpenAlex's works and Crossref's
// searches can give: a reply that lacks what such a reply must hold fails the
// provider for the person, keeps her profile as it was and leaves her to the
// next ordinary run, which then brings back exactly what the service holds.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expertise/expertise_refresh.hpp"
#include "expertise/scholarly_fixture.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

using fake::FakeCrossref;
using fake::FakeReply;

// The length is taken from reply.body because the argument has already been moved from.
FakeReply cut(std::string body) {
  FakeReply reply = FakeReply::json(std::move(body));
  reply.cutAfter = reply.body.size() / 2;
  return reply;
}

// A works page of the given works that promises count of them.
std::string worksPage(std::vector<oaWork> works, std::int64_t count) {
  // Count is set apart from Results so that the two can disagree.
  oaWorkList list;
  list.Meta.Count = count;
  list.Results = std::move(works);
  return json::encodeJSON(list);
}

oaWork work(const char* id, const char* title) {
  return {.ID = fake::FakeOpenAlex::uri(id), .Title = title, .PublicationYear = 2025};
}

// One faulty reply, with the name that SCOPED_TRACE prints when a check fails. FakeCrossref::Kind
// is a different type that selects the sort of query.
struct Kind {
  const char* name;
  FakeReply reply;
};

// Runs the roster job to its end, so that each check reads a finished state.
class ScholarlyReplyKinds : public test_support::ScholarlyWorld {
 protected:
  // The refresh works on a job thread, so the state may be read only after the wait. With force,
  // people whose last attempt is still fresh are asked about again.
  void run(bool force, const char* mode) {
    ASSERT_TRUE(startExpertiseRefresh(app, force, mode));
    waitForJobEnd();
  }
  // Returns a copy on purpose: personIn gives a reference into the temporary State, which is gone
  // once the statement ends.
  ExpertiseProfile ana() { return personIn(state(), "p1").Expertise; }
};

TEST_F(ScholarlyReplyKinds, AnOpenAlexWorksAnswerShortOfItsCountFailsOnlyThatPerson) {
  setPeople({person("p1", "Ana Diaz")});
  run(true, "openalex");
  // The good profile that each later round is compared with. Its two publications agree with the
  // count of 2 that the faulty pages promise.
  const ExpertiseProfile held = ana();
  ASSERT_EQ(held.OpenAlexValidationStatus, "MATCHED");
  ASSERT_EQ(held.Publications.size(), 2u);

  // Most of these arrive as successful replies, so the status code cannot reveal the fault. The
  // repeated work is the subtle one: two entries meet the count of 2, but only one distinct work
  // is there.
  const Kind kinds[] = {
      {"200 empty body", FakeReply::json("")},
      {"{}", FakeReply::json("{}")},
      {"results missing", FakeReply::json(R"({"meta":{"count":2}})")},
      {"results null", FakeReply::json(R"({"meta":{"count":2},"results":null})")},
      {"[] with its count", FakeReply::json(worksPage({}, 2))},
      {"1 of 2", FakeReply::json(worksPage({work("W1", "Lasers")}, 2))},
      {"a work repeated for the other",
       FakeReply::json(worksPage({work("W1", "Lasers"), work("W1", "Lasers")}, 2))},
      {"count missing while works come",
       FakeReply::json(R"({"results":[{"id":"https://openalex.org/W1","title":"Lasers"}]})")},
      {"HTML in place of JSON", FakeReply::text("<html><body>Maintenance</body></html>")},
      {"cut mid-way", cut(worksPage({work("W1", "Lasers"), work("W2", "Optics")}, 2))},
      {"500", FakeReply::text("down", 500)},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    openalex.answerAlways("/works", {kind.reply});
    // Forced, because the previous round left her freshly matched and an ordinary run would pass
    // her over.
    run(true, "openalex");
    const ExpertiseProfile now = ana();
    EXPECT_EQ(now.OpenAlexValidationStatus, "FAILED") << now.OpenAlexValidationMessage;
    EXPECT_EQ(now.Publications, held.Publications) << "her profile is kept";
    EXPECT_EQ(now.CoauthorOpenAlexIDs, held.CoauthorOpenAlexIDs);
    EXPECT_EQ(now.EvidenceConfidence, held.EvidenceConfidence);
    // A person's failure makes the whole run partial.
    EXPECT_EQ(state().ExpertiseRefreshStatus, "PARTIAL");

    // An ordinary run does not skip her, and the proper answer restores her.
    openalex.clearAnswers();
    // Cleared so that the count below covers the ordinary run alone, which needs a single works
    // request.
    oaServer.clearRequests();
    run(false, "openalex");
    EXPECT_EQ(requestsTo(oaServer, "/works"), 1);
    EXPECT_EQ(ana().OpenAlexValidationStatus, "MATCHED");
    EXPECT_EQ(ana().Publications, held.Publications);
  }
}

// An empty answer to every query counts as a failure and not as a no match. A recorded no match
// would stay fresh for 30 days and keep ordinary runs from asking again.
TEST_F(ScholarlyReplyKinds, CrossrefWithoutWorksForAnyQueryIsNoNoMatch) {
  setPeople({person("p1", "Ana Diaz")});
  run(true, "crossref");
  const ExpertiseProfile held = ana();
  ASSERT_EQ(held.CrossrefValidationStatus, "MATCHED");

  const Kind kinds[] = {
      {"items [] for every query", FakeReply::json(R"({"status":"ok","message":{"items":[]}})")},
      {"200 empty body", FakeReply::json("")},
      {"{}", FakeReply::json("{}")},
      {"message without items", FakeReply::json(R"({"status":"ok","message":{}})")},
      {"items null", FakeReply::json(R"({"status":"ok","message":{"items":null}})")},
      {"HTML in place of JSON", FakeReply::text("<html><body>Maintenance</body></html>")},
      {"500", FakeReply::text("down", 500)},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Both sorts of query get the faulty reply, since a proper answer to either could still bring
    // in works.
    crossref.answerAlways(FakeCrossref::Kind::Corpus, {kind.reply});
    crossref.answerAlways(FakeCrossref::Kind::Targeted, {kind.reply});
    run(true, "crossref");
    const ExpertiseProfile now = ana();
    EXPECT_EQ(now.CrossrefValidationStatus, "FAILED") << now.CrossrefValidationMessage;
    EXPECT_EQ(now.Publications, held.Publications) << "her profile is kept";
    // She must not be listed as a no match for the run either.
    EXPECT_TRUE(state().ExpertiseRefreshNoMatchTasks.empty());

    crossref.clearAnswers();
    // Not forced: the FAILED status alone must bring her back into the run. It also restores the
    // matched profile that the next round starts from.
    run(false, "crossref");
    EXPECT_EQ(ana().CrossrefValidationStatus, "MATCHED");
    EXPECT_EQ(ana().Publications, held.Publications);
  }
}

}  // namespace
}  // namespace orvanta
