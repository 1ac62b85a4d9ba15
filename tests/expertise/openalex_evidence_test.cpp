// Resolving a person's institution and author against a fake OpenAlex, and
// the profile or error the OpenAlex provider ends with.

#include "expertise/openalex_evidence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/api_keys.hpp"
#include "core/services.hpp"
#include "expertise/clock_fixture.hpp"
#include "expertise/openalex_client.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_openalex.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using fake::FakeOpenAlex;

const oaInstitution kGulfTech{.ID = FakeOpenAlex::uri("I7"),
                              .DisplayName = "Gulf Tech",
                              .CountryCode = "US",
                              .Type = "education",
                              .HomepageURL = "https://www.gulf.edu/"};

const scholarlyInstitutionContext kGulf{.OrvantaInstitutionID = "gulf",
                                        .Name = "Gulf Tech",
                                        .RootURL = "https://gulf.edu/",
                                        .CollegeName = "Science",
                                        .DepartmentName = "Physics"};

// The last known institution is the same kGulfTech record that SetUp adds to the fake, so the
// institution filter built from the resolved ID finds this author.
oaAuthor ana() {
  return oaAuthor{.ID = FakeOpenAlex::uri("A1"),
                  .DisplayName = "Ana Diaz",
                  .ORCID = "https://orcid.org/0000-0001",
                  .WorksCount = 30,
                  .LastKnownInstitutions = {kGulfTech}};
}

std::vector<oaWork> anasWorks() {
  return {oaWork{.ID = FakeOpenAlex::uri("W1"), .Title = "Lasers", .PublicationYear = 2024},
          oaWork{.ID = FakeOpenAlex::uri("W2"), .Title = "Optics", .PublicationYear = 2022}};
}

class OpenAlexEvidence : public test_support::PinnedClock {
 protected:
  // The base clock is set first, then the service origin, which must point at the fake server
  // before a request goes out. The wait hook returns true at once, so a retry costs no real time.
  // The fake world is filled last, and each test starts from one institution and one author with
  // two works.
  void SetUp() override {
    PinnedClock::SetUp();
    ASSERT_TRUE(setServiceOriginForTesting(Service::OpenAlex, server.origin()));
    setConfiguredKey(ApiKey::OpenAlex, "k-evidence");
    setOpenAlexWaitForTesting([](const Context&, std::chrono::nanoseconds) { return true; });
    world.addInstitution(kGulfTech);
    world.addAuthor(ana(), anasWorks());
  }
  // The wait hook, the key and the service settings live outside the fixture, so they are put back
  // here or they would leak into later tests. The base class goes last, mirroring SetUp.
  void TearDown() override {
    setOpenAlexWaitForTesting({});
    setConfiguredKey(ApiKey::OpenAlex, "");
    resetServiceSettingsForTesting();
    PinnedClock::TearDown();
  }

  Result<ExpertiseProfile> evidence(const Faculty& person,
                                    const scholarlyInstitutionContext& ctx = kGulf) {
    // A new Fetcher for each call keeps fetcher state from passing between two lookups in the same
    // test.
    Fetcher fetcher;
    return openAlexEvidenceForFacultyAtInstitution(fetcher, person, ctx);
  }

  // Lists the request paths in the order of the server's log, without query parameters, so a test
  // can pin which lookups ran and which were skipped.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.path);
    return out;
  }

  // The server must stay declared before the world, because members are initialised in declaration
  // order and the world is built on the server.
  fake::FakeServer server;
  FakeOpenAlex world{server};
};

// Sets neither a stored author ID nor an ORCID, so a person used as is can be found by name search
// alone.
Faculty person(std::string name) { return Faculty{.ID = "p1", .Name = std::move(name)}; }

// An institution named "Alpha" plus `others` more words, at alpha.edu.
oaInstitution alpha(int others) {
  std::string name = "Alpha";
  // Numbering from 10 keeps the added words distinct: alpha(14) is "Alpha w10 ... w23", 15 words
  // of which one is shared with the name "Alpha".
  for (int i = 0; i < others; ++i) name += " w" + std::to_string(10 + i);
  return {.ID = FakeOpenAlex::uri("I9"),
          .DisplayName = name,
          .CountryCode = "US",
          .Type = "education",
          .HomepageURL = "https://alpha.edu"};
}

TEST_F(OpenAlexEvidence, InstitutionResolution) {
  Fetcher fetcher;
  auto resolved = resolveOpenAlexInstitution(fetcher, kGulf);
  ASSERT_TRUE(resolved) << resolved.error().text();
  EXPECT_EQ(resolved->OpenAlex.ID, kGulfTech.ID);
  EXPECT_EQ(server.requests().at(0).param("search"), "Gulf Tech");
  EXPECT_EQ(server.requests().at(0).param("per_page"), "25");

  // A root URL cannot stand in for the name; without a name the lookup ends in its own error.
  auto unnamed = resolveOpenAlexInstitution(fetcher, {.RootURL = "https://x.edu"});
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error().text(), "faculty hierarchy has no institution name");

  // The 404 is queued for the next institution request, and the error wraps the HTTP text with the
  // quoted name that was looked up.
  world.failNext("/institutions", {404});
  Fetcher fresh;
  auto failed = resolveOpenAlexInstitution(fresh, kGulf);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(),
            "OpenAlex institution lookup failed for \"Gulf Tech\": OpenAlex HTTP 404");
}

TEST_F(OpenAlexEvidence, InstitutionAttachedFrom68) {
  // One shared token of 15 gives 4 name points, of 14 gives 5; with the site,
  // the country and the type: 67 and 68.
  scholarlyInstitutionContext ctx{.Name = "Alpha", .RootURL = "https://www.alpha.edu"};
  // Each half uses its own server, so the candidate of the other half and Gulf Tech from SetUp
  // cannot be offered. TearDown resets the origin afterwards.
  fake::FakeServer other;
  ASSERT_TRUE(setServiceOriginForTesting(Service::OpenAlex, other.origin()));
  FakeOpenAlex alphaWorld(other);
  alphaWorld.addInstitution(alpha(14));
  Fetcher fetcher;
  auto at67 = resolveOpenAlexInstitution(fetcher, ctx);
  ASSERT_FALSE(at67);
  EXPECT_EQ(at67.error().text(), "could not confidently resolve OpenAlex institution \"Alpha\"");
  // Scoring the same candidate directly shows that the refusal above was by a single point: site,
  // country and type give 63, and 63 + 4 = 67. One word fewer gives 63 + 5 = 68, which is
  // accepted.
  EXPECT_EQ(institutionCandidateScore(ctx, alpha(14)), 67);

  fake::FakeServer third;
  ASSERT_TRUE(setServiceOriginForTesting(Service::OpenAlex, third.origin()));
  FakeOpenAlex alphaWorld68(third);
  alphaWorld68.addInstitution(alpha(13));
  Fetcher again;
  auto at68 = resolveOpenAlexInstitution(again, ctx);
  ASSERT_TRUE(at68) << at68.error().text();
  EXPECT_EQ(at68->OpenAlex.ID, FakeOpenAlex::uri("I9"));
}

TEST_F(OpenAlexEvidence, AcceptedByStoredID) {
  Faculty p = person("Ana Diaz");
  p.Expertise.OpenAlexAuthorID = "A1";
  auto profile = evidence(p);
  ASSERT_TRUE(profile) << profile.error().text();
  EXPECT_EQ(profile->OpenAlexAuthorID, "A1");
  EXPECT_EQ(profile->OpenAlexValidatedAt, test_support::kPinnedNowISO);
  EXPECT_EQ(profile->Publications.size(), 2u);
  EXPECT_EQ(profile->IdentityConfidence, 50 + 40 + 3);
  // With a stored author ID the author is fetched directly and no name search runs; the works
  // follow once the author is accepted.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/institutions", "/authors/A1", "/works"}));
}

TEST_F(OpenAlexEvidence, AcceptedByORCID) {
  Faculty p = person("Ana Diaz");
  p.Expertise.ORCID = "https://orcid.org/0000-0001";
  auto profile = evidence(p);
  ASSERT_TRUE(profile) << profile.error().text();
  EXPECT_EQ(profile->IdentityReasons.back(), "OpenAlex identity resolved by ORCID");
  EXPECT_EQ(profile->IdentityConfidence, 100);
  // The ORCID is stored as a full URL but is asked for in its bare form behind "orcid:".
  EXPECT_EQ(paths(),
            (std::vector<std::string>{"/institutions", "/authors/orcid:0000-0001", "/works"}));
}

TEST_F(OpenAlexEvidence, AcceptedByFilteredThenByExpandedSearch) {
  auto filtered = evidence(person("Ana Diaz"));
  ASSERT_TRUE(filtered) << filtered.error().text();
  EXPECT_EQ(filtered->IdentityReasons.back(), "OpenAlex author found in Gulf Tech-filtered search");
  // Request 0 is the institution lookup, so request 1 is the first author search. Its filter uses
  // the short ID "I7", not the full URI held by the institution.
  EXPECT_EQ(server.requests().at(1).param("filter"), "last_known_institutions.id:I7");

  // Without a resolved institution only the unfiltered searches run.
  server.clearRequests();
  // A failed institution lookup does not end the run. The log was cleared just before, so index 1
  // is again the first author search, now with no filter.
  world.failNext("/institutions", {404});
  auto expanded = evidence(person("Ana Diaz"));
  ASSERT_TRUE(expanded) << expanded.error().text();
  EXPECT_EQ(expanded->IdentityReasons.back(), "OpenAlex author found in expanded name search");
  EXPECT_EQ(server.requests().at(1).param("filter"), "");
}

TEST_F(OpenAlexEvidence, FailedORCIDLookupMakesTheSearchIncompleteNotANoMatch) {
  Faculty p = person("Zed Quux");
  // No author in the fake has this ORCID, so the direct lookup gets a 404. Both name searches
  // still run and find nobody, yet the person may exist behind the failed lookup, so the result
  // must not count as a definite no-match.
  p.Expertise.ORCID = "0000-0009";
  auto got = evidence(p);
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().isAuthorNoMatch());
  EXPECT_EQ(got.error().text(),
            "OpenAlex identity search incomplete for Zed Quux (2 search path(s) completed): "
            "ORCID lookup: OpenAlex HTTP 404");
}

TEST_F(OpenAlexEvidence, NobodyAcceptedIsANoMatch) {
  auto got = evidence(person("Zed Quux"));
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().isAuthorNoMatch());
  // Here every search path completed, which is what allows the definite no-match. The text names
  // the institution, college and department from the context.
  EXPECT_EQ(got.error().text(),
            "author no match: OpenAlex · Zed Quux · OpenAlex completed institution-filtered and "
            "expanded identity searches for Gulf Tech · Science · Physics but no candidate met "
            "the confidence threshold");
}

TEST_F(OpenAlexEvidence, WithoutAKeyNothingIsAsked) {
  setConfiguredKey(ApiKey::OpenAlex, "");
  auto got = evidence(person("Ana Diaz"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "OpenAlex API key required");
  // The key is checked before the institution lookup, so not even that first request leaves.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(OpenAlexEvidence, FailedSearchesNameNoKey) {
  // Six queued failures are enough that no search completes, retries included. The institution
  // lookup uses another path and is not affected.
  world.failNext("/authors", {500, 500, 500, 500, 500, 500});
  auto got = evidence(person("Ana Diaz"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(),
            "OpenAlex identity search incomplete for Ana Diaz (0 search path(s) completed): "
            "OpenAlex HTTP 500");
  EXPECT_EQ(got.error().text().find("k-evidence"), std::string::npos);
}

}  // namespace
}  // namespace orvanta
