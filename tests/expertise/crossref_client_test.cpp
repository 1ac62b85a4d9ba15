// Crossref pacing, the availability probe and the institution corpus,
// against a fake Crossref on 127.0.0.1.

#include "expertise/crossref_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

#include "core/services.hpp"
#include "expertise/clock_fixture.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_crossref.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Kind = fake::FakeCrossref::Kind;

class CrossrefPacing : public ::testing::Test {
 protected:
  void SetUp() override { resetCrossrefPacingForTesting(); }
  void TearDown() override { resetCrossrefPacingForTesting(); }

  // The time this caller's slot was granted.
  static Steady::time_point grant(const Context& ctx = Context::background()) {
    EXPECT_TRUE(waitForCrossrefPublicSlotCtx(ctx));
    return Steady::now();
  }
};

// The intervals are long, so that what tells a wait apart from none is
// seconds, not a busy machine's scheduling delay.
TEST_F(CrossrefPacing, RequestsIssuedTogetherStartOneIntervalApartAndTheFirstDoesNotWait) {
  setCrossrefPacingIntervalForTesting(3s);
  Steady::time_point start = Steady::now();
  auto a = std::async(std::launch::async, [] { return grant(); });
  auto b = std::async(std::launch::async, [] { return grant(); });
  Steady::time_point ta = a.get(), tb = b.get();
  // A caller notes its time only after its grant returns, and a busy machine
  // may delay that note, so the gap between the two notes can look shorter
  // than the interval; the later grant can never come before one interval
  // from the start, and a first grant that waited could not come before it.
  EXPECT_LT(std::min(ta, tb) - start, 3s);
  EXPECT_GE(std::max(ta, tb) - start, 3s);
}

TEST_F(CrossrefPacing, CancelDuringAWaitReturnsAtOnceAndKeepsTheEarlierGrant) {
  setCrossrefPacingIntervalForTesting(4s);
  Steady::time_point first = grant();
  std::stop_source stop;
  auto waiting = std::async(std::launch::async, [&] {
    auto got = waitForCrossrefPublicSlotCtx(Context(stop.get_token()));
    return std::pair{got, Steady::now()};
  });
  std::this_thread::sleep_until(first + 2s);
  Steady::time_point cancelledAt = Steady::now();
  stop.request_stop();
  auto [got, returnedAt] = waiting.get();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().isCancelled());
  EXPECT_LT(returnedAt, first + 4s) << "the cancelled wait ran to its end";

  // Timed from the first grant, not from the cancel, which came 2 s later.
  Steady::time_point next = grant();
  EXPECT_GE(next - first, 4s);
  EXPECT_LT(next, cancelledAt + 4s);
}

class CrossrefService : public test_support::PinnedClock {
 protected:
  void SetUp() override {
    PinnedClock::SetUp();
    resetCrossrefPacingForTesting();
    setCrossrefPacingIntervalForTesting(1ms);
    ASSERT_TRUE(setServiceOriginForTesting(Service::Crossref, server.origin()));
    crossref.addWork(work("10.1/a", "QRU, Springfield"));
    crossref.addWork(work("10.1/b", "Other University"));
  }
  void TearDown() override {
    resetServiceSettingsForTesting();
    resetCrossrefPacingForTesting();
    PinnedClock::TearDown();
  }

  static crWork work(std::string doi, std::string affiliation) {
    crWork w{.DOI = std::move(doi)};
    w.Author.push_back(crAuthor{.Given = "Ana", .Family = "Diaz"});
    w.Author.back().Affiliation.push_back(crAffiliation{.Name = std::move(affiliation)});
    return w;
  }
  static scholarlyInstitutionContext context(std::string name) {
    return scholarlyInstitutionContext{.Name = std::move(name)};
  }

  fake::FakeServer server;
  fake::FakeCrossref crossref{server};
};

TEST_F(CrossrefService, ProbeAnswersAndNamesEmptyAndFailedReplies) {
  Fetcher fetcher;
  auto up = crossrefProviderAvailable(fetcher);
  ASSERT_TRUE(up) << up.error().text();
  EXPECT_TRUE(*up);

  crossref.failNext(Kind::Probe, {200, 500});
  Fetcher second, third;  // fresh caches, as new jobs have
  auto empty = crossrefProviderAvailable(second);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text(), "Crossref returned an empty response");
  auto failed = crossrefProviderAvailable(third);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "Crossref HTTP 500");
}

TEST_F(CrossrefService, CorpusRequestHasTheDocumentedFormWithSortedKeys) {
  Fetcher fetcher;
  auto got = crossrefCorpusForInstitution(fetcher, context(" QRU "));
  ASSERT_TRUE(got) << got.error().text();
  ASSERT_EQ((*got)->items.size(), 1u);
  EXPECT_EQ((*got)->items.front().DOI, "10.1/a");
  ASSERT_EQ((*got)->prepared.size(), 1u);
  EXPECT_EQ((*got)->prepared.front().Authors.at(0).NameParts,
            (std::vector<std::string>{"ana", "diaz"}));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query,
            "filter=from-pub-date%3A2016-01-01&query.affiliation=+QRU+&rows=1000&select=DOI%"
            "2Ctitle%2Cauthor%2Ccontainer-title%2Cpublished%2Ccreated%2Cis-referenced-by-count%"
            "2Cabstract%2Cscore");
}

TEST_F(CrossrefService, WorkersOfOneInstitutionShareOneCorpusRequest) {
  Fetcher fetcher;
  auto a = std::async(std::launch::async,
                      [&] { return crossrefCorpusForInstitution(fetcher, context("QRU")); });
  auto b = std::async(std::launch::async,
                      [&] { return crossrefCorpusForInstitution(fetcher, context("qru")); });
  auto ra = a.get(), rb = b.get();
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(ra->get(), rb->get());  // the same works, not copies
  EXPECT_EQ(crossref.count(Kind::Corpus), 1);

  // Another institution is its own entry.
  ASSERT_TRUE(crossrefCorpusForInstitution(fetcher, context("Other University")));
  EXPECT_EQ(crossref.count(Kind::Corpus), 2);
}

TEST_F(CrossrefService, FailedAndEmptyCorporaAreRememberedForTheJob) {
  crossref.failNext(Kind::Corpus, {503});
  Fetcher fetcher;
  for (int i = 0; i < 2; ++i) {
    auto got = crossrefCorpusForInstitution(fetcher, context("QRU"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "Crossref QRU corpus HTTP 503");
  }
  EXPECT_EQ(crossref.count(Kind::Corpus), 1);

  for (int i = 0; i < 2; ++i) {
    auto got = crossrefCorpusForInstitution(fetcher, context("Nowhere College"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "Crossref Nowhere College corpus was empty");
  }
  EXPECT_EQ(crossref.count(Kind::Corpus), 2);
}

TEST_F(CrossrefService, ANameWithoutALabelIsRefusedWithoutARequest) {
  Fetcher fetcher;
  auto got = crossrefCorpusForInstitution(fetcher, context(" - "));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "Crossref institution name is empty");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CrossrefService, CorpusKeyPrefersTheRORForm) {
  scholarlyInstitutionContext c = context("The QRU");
  EXPECT_EQ(crossrefCorpusCacheKey(c), "name:qru");
  c.OpenAlex.ROR = "https://ror.org/01ABC/";
  EXPECT_EQ(crossrefCorpusCacheKey(c), "ror:01abc");
}

}  // namespace
}  // namespace orvanta
