// Crossref attribution rules, the profile built from attributed works and
// the provider's entry point against a fake Crossref.

#include "expertise/crossref_profile.hpp"

#include <gtest/gtest.h>

#include "core/services.hpp"
#include "expertise/clock_fixture.hpp"
#include "expertise/crossref_client.hpp"
#include "expertise/crossref_match.hpp"
#include "expertise/publications.hpp"
#include "json/decode.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_crossref.hpp"
#include "support/fake_server.hpp"

namespace orvanta {
namespace {

using Kind = fake::FakeCrossref::Kind;

// The ORCID goes into the expertise profile, not the Faculty record itself. Left empty, a person
// can be attributed only by name with affiliation, or by a DOI already stored in the profile.
Faculty person(std::string name, std::string orcid = "") {
  Faculty f{.Name = std::move(name)};
  f.Expertise.ORCID = std::move(orcid);
  return f;
}

scholarlyInstitutionContext qru() { return scholarlyInstitutionContext{.Name = "QRU"}; }

// An empty affiliation adds no entry at all, so the author has an empty list rather than one
// affiliation with a blank name.
crAuthor author(std::string given, std::string family, std::string affiliation = "") {
  crAuthor a{.Given = std::move(given), .Family = std::move(family)};
  if (!affiliation.empty()) a.Affiliation.push_back(crAffiliation{.Name = std::move(affiliation)});
  return a;
}

// The year is set as the published date only; Created keeps its default, so a test of the fallback
// year must set it by hand. An empty title leaves the title list empty, as in a reply without one.
crWork work(std::string doi, std::string title, std::int64_t year, std::vector<crAuthor> authors) {
  crWork w{.DOI = std::move(doi), .Published = {year}};
  if (!title.empty()) w.Title.push_back(std::move(title));
  w.Author.insert(w.Author.end(), authors.begin(), authors.end());
  return w;
}

// A titled work by Ana Diaz at QRU (name 50 + affiliation 28 = 78).
crWork byAnaAtQRU(int i, std::int64_t year = 2025) {
  // The index keeps DOI and title distinct from work to work, while the common title words let
  // many works feed the same topic.
  return work("10.5/w" + std::to_string(i), "Structural bridge study " + std::to_string(i), year,
              {author("Ana", "Diaz", "Department of Civil Engineering, QRU, Springfield")});
}

TEST(CrossrefMatch, IdentifierFormsCompareWithoutPrefixBlanksOrCase) {
  // The name "X Y" has nothing in common with Ana Diaz, so the score of 100 can come only from the
  // ORCID. One side has the URL prefix and a capital X, the other has blanks and a small x.
  crAuthor a = author("X", "Y");
  a.ORCID = "http://orcid.org/0000-0002-1825-009X";
  auto m = crAuthorMatchesAtInstitution(person("Ana Diaz", " 0000-0002-1825-009x "), a, qru());
  EXPECT_EQ(m.score, 100);
  EXPECT_TRUE(m.strong);

  // Blanks, scheme, host and both trailing slashes go, and the rest is lowered. The second call
  // has no scheme and must come out the same, because these values are compared as plain strings.
  EXPECT_EQ(normalizeRORValue(" https://ror.org/01ABC// "), "01abc");
  EXPECT_EQ(normalizeRORValue("ror.org/01abc"), "01abc");
  EXPECT_EQ(normalizeDOIValue(" HTTPS://doi.org/10.5/X "), "10.5/x");

  // The two names share no word, so only the ROR can match here. The stored form is a URL with a
  // trailing slash, the reply has the bare identifier in capitals, and its type has blanks around
  // it.
  scholarlyInstitutionContext byROR{.Name = "Elsewhere"};
  byROR.OpenAlex.ROR = "https://ror.org/01abc/";
  crAffiliation aff{.Name = "Some Lab"};
  aff.ID.push_back(crAffiliationID{.ID = "01ABC", .IDType = " ror "});
  EXPECT_TRUE(crossrefAffiliationMatchesContext(aff, byROR));
}

TEST(CrossrefMatch, AffiliationMatchesByPartLabelOrCloseName) {
  scholarlyInstitutionContext c = qru();
  // This gives the context a second target name beside "QRU". Each row below may match through
  // either one.
  c.OpenAlex.DisplayName = "Quarry Ridge University";
  // A comma or a bar separates the parts of an affiliation, and a leading article or a hyphen does
  // not hinder a match. "State" inside the name makes it another university, however close the
  // rest is.
  struct Case {
    const char* name;
    bool matches;
  } cases[] = {
      {"Department of Civil Engineering, QRU, Springfield", true},
      {"Dept. of Physics | The Quarry-Ridge University", true},
      // The name, then its address; a place alone after it may be a campus.
      {"Quarry Ridge University Springfield MA 01101", true},
      {"Quarry Ridge University Springfield", false},
      {"Quarry Ridge State University", false},
      {"", false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(crossrefAffiliationMatchesContext(crAffiliation{.Name = k.name}, c), k.matches)
        << k.name;
  }
  // Target names are normalised to lower case, the context's own name first and the OpenAlex
  // display name after it.
  EXPECT_EQ(crossrefTargetNames(c), (std::vector<std::string>{"qru", "quarry ridge university"}));
  // A context without a name has no targets, so it must match nothing. Otherwise a record with no
  // institution would accept each affiliation it is compared with.
  EXPECT_FALSE(crossrefAffiliationMatchesContext(crAffiliation{.Name = "QRU"},
                                                 scholarlyInstitutionContext{}));
}

// Affiliations as large publishers write them: without separators, or with
// the campus after a comma; the roster may hold both campuses.
TEST(CrossrefMatch, AffiliationFindsTheNameAsAWordRunAndKeepsTheCampusAfterAComma) {
  const scholarlyInstitutionContext wsu{.Name = "Washington State University"};
  // This context has the same name as the next one but knows no other institution, so comparing
  // the two shows what the roster names change.
  const scholarlyInstitutionContext uwAlone{.Name = "University of Wisconsin"};
  scholarlyInstitutionContext uw = uwAlone;
  uw.OtherInstitutionNames = {"Washington State University", "University of Wisconsin-Milwaukee"};
  // The mirror image of the context above: each campus lists the other, and an affiliation that
  // belongs to one must be refused by the other.
  scholarlyInstitutionContext uwm{.Name = "University of Wisconsin-Milwaukee"};
  uwm.OtherInstitutionNames = {"University of Wisconsin"};
  // The carriage return after the comma is deliberate. Replies can hold stray white space between
  // parts, and the campus must still be found behind it.
  const char* milwaukeePhysics =
      "Physics Department, University of Wisconsin,\r Milwaukee, Wisconsin 53211, USA";
  struct Case {
    const char* name;
    // Each row refers to one of the contexts declared above instead of copying it, so they have to
    // stay alive until the loop ends.
    const scholarlyInstitutionContext& context;
    const char* affiliation;
    bool matches;
  } cases[] = {
      {"no separators", wsu,
       "Department of Civil and Environmental Engineering Washington State University  Pullman WA "
       "USA",
       true},
      {"no separators, words out of order", wsu, "State University of Washington Pullman", false},
      {"name as a part", wsu, "School of Mechanical Engineering, Washington State University, WA",
       true},
      {"campus after a comma", uwm, milwaukeePhysics, true},
      {"the other campus on the roster", uw, milwaukeePhysics, false},
      {"no other campus on the roster, but not the own city", uwAlone, milwaukeePhysics, false},
      {"own city after a comma", uw,
       "Department of Chemistry, University of Wisconsin, Madison, WI", true},
      {"campus without separators", uwm, "Dept of Physics University of Wisconsin Milwaukee WI",
       true},
      {"other campus without separators", uw,
       "Dept of Physics University of Wisconsin Milwaukee WI", false},
      {"campus in its own name", uwm, "University of Wisconsin-Milwaukee, Milwaukee, WI", true},
      {"only the start of a part", uwm, "University of Wisconsin Madison, Milwaukee Campus", false},
  };
  // The label is printed, not the affiliation, because several rows use the same affiliation text
  // with different contexts.
  for (const Case& c : cases) {
    EXPECT_EQ(crossrefAffiliationMatchesContext(crAffiliation{.Name = c.affiliation}, c.context),
              c.matches)
        << c.name;
  }
}

// The bonus for the affiliation is 28. Ana has 50 + 28 = 78 and Alba 34 + 28 = 62, both strong.
// Rosa's name alone gives 24, which is under thirty, so she gets no bonus and stays at 24 although
// she has the right family name and institution.
TEST(CrossrefMatch, AffiliationRaisesOnlyNamesScoringAtLeastThirty) {
  struct Case {
    const char* given;
    int score;
    bool strong;
  } cases[] = {{"Ana", 78, true}, {"Alba", 62, true}, {"Rosa", 24, false}};
  for (const auto& k : cases) {
    auto m =
        crAuthorMatchesAtInstitution(person("Ana Diaz"), author(k.given, "Diaz", "QRU"), qru());
    EXPECT_EQ(m.score, k.score) << k.given;
    EXPECT_EQ(m.strong, k.strong) << k.given;
  }
  // The same full name at another institution keeps its bare 50 points and is not strong. That is
  // what keeps the works of a namesake elsewhere out of a profile.
  auto elsewhere =
      crAuthorMatchesAtInstitution(person("Ana Diaz"), author("Ana", "Diaz", "MIT"), qru());
  EXPECT_EQ(elsewhere.score, 50);
  EXPECT_FALSE(elsewhere.strong);
}

TEST(CrossrefReply, OddDatesReadAsYearZeroWithoutFailingTheReply) {
  // Each item is odd in its own way: a null year, a year written as a string, a date without parts
  // and an empty list of parts. An error on any one of them would lose the whole reply, with all
  // its good works.
  auto got = json::decodeJSON<crResponse>(R"({"message":{"items":[
    {"DOI":"a","published":{"date-parts":[[null]]},"created":{"date-parts":[[2021,3,1]]}},
    {"DOI":"b","published":{"date-parts":[["2020"]]}},
    {"DOI":"c","published":{}},
    {"DOI":"d","created":{"date-parts":[]},"score":12.5,"is-referenced-by-count":7}
  ]}})");
  ASSERT_TRUE(got) << got.error().text();
  const auto& items = got->Message.Items;
  ASSERT_EQ(items.size(), 4u);
  // A bad published date does not spoil the created date of the same item, which still reads 2021
  // and can serve as the fallback year.
  EXPECT_EQ(items[0].Published.Year, 0);
  EXPECT_EQ(items[0].Created.Year, 2021);
  // The string "2020" is not converted to a number; it counts as no year, like the null above.
  EXPECT_EQ(items[1].Published.Year, 0);
  EXPECT_EQ(items[2].Published.Year, 0);
  EXPECT_EQ(items[3].IsReferencedByCount, 7);
}

// The clock is pinned because the count of recent publications depends on the current year; with a
// real clock the expected numbers would change over time.
class CrossrefProfile : public test_support::PinnedClock {};

TEST_F(CrossrefProfile, KnownDOIAttributesWithoutAnAuthorAndLiftsIdentity) {
  Faculty ana = person("Ana Diaz");
  // The known DOI is stored as a URL in capitals while the work has the bare lower-case form, so
  // this also checks that both are normalised before they are compared.
  ana.Expertise.Publications.push_back(PublicationEvidence{.DOI = "https://doi.org/10.5/KNOWN"});
  // The only author does not resemble Ana, so nothing but the known DOI can attribute this work.
  std::vector<crWork> works{work("10.5/known", "Flood models", 2024, {author("B", "Other")})};
  auto got = crossrefProfileFromWorksAtInstitution(ana, qru(), works);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->IdentityConfidence, 88);  // 92 + 3, capped

  // This work is not among the known DOIs, so the identity rests on the author match of 78 and not
  // on the 92 that a known DOI gives.
  auto byName = crossrefProfileFromWorksAtInstitution(ana, qru(), {byAnaAtQRU(1)});
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->IdentityConfidence, 81);  // 78 + 3
}

TEST_F(CrossrefProfile, UntitledAttributedWorkCountsOnlyAsAffiliationEvidence) {
  crWork untitled = byAnaAtQRU(2);
  // The author still matches with 78 points, but without a title there is no publication to list.
  untitled.Title = {};
  auto got =
      crossrefProfileFromWorksAtInstitution(person("Ana Diaz"), qru(), {byAnaAtQRU(1), untitled});
  ASSERT_TRUE(got);
  // One work is listed, yet both raise the identity by 3 points and both are counted in the reason
  // below. The two numbers differ on purpose.
  EXPECT_EQ(got->PublicationCount, 1);
  EXPECT_EQ(got->IdentityConfidence, 84);  // 78 + 2 × 3
  EXPECT_EQ(got->IdentityReasons,
            (List<std::string>{"Crossref author-name match",
                               "2 publication records include QRU affiliation/ORCID evidence",
                               "Crossref publication metadata independently validated for this "
                               "author"}));
}

// The rows lie on both sides of the step from PARTIAL to VERIFIED, which comes between nine and
// ten works. Evidence confidence grows with the number of works even where the status stays the
// same.
TEST_F(CrossrefProfile, StatusTiersAndTheirThresholds) {
  struct Case {
    int works;
    std::int64_t evidence;
    const char* status;
  } cases[] = {{4, 55, "PARTIAL"}, {9, 68, "PARTIAL"}, {10, 76, "VERIFIED"}, {20, 82, "VERIFIED"}};
  for (const auto& k : cases) {
    std::vector<crWork> works;
    for (int i = 0; i < k.works; ++i) works.push_back(byAnaAtQRU(i));
    auto got = crossrefProfileFromWorksAtInstitution(person("Ana Diaz"), qru(), works);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->EvidenceConfidence, k.evidence) << k.works;
    EXPECT_EQ(got->Status, k.status) << k.works;
    // At 3 points a work, four works would already bring 78 + 12 = 90, so the cap of 88 matters in
    // each of these rows.
    EXPECT_LE(got->IdentityConfidence, 88);
  }
}

TEST_F(CrossrefProfile, KeepsThirtyFiveNewestWhileCountsCoverEveryWork) {
  std::vector<crWork> works;
  // The years run from 2026 down to 2017 and then start again, so the input is not in order and
  // the profile has to sort it before it cuts.
  for (int i = 0; i < 50; ++i) works.push_back(byAnaAtQRU(i, 2026 - i % 10));  // 5 × 2017..2026
  auto got = crossrefProfileFromWorksAtInstitution(person("Ana Diaz"), qru(), works);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->Publications.size(), 35u);
  // PublicationCount follows the kept list, not the 50 works given. At five works a year, the 35
  // newest are those of 2020 to 2026.
  EXPECT_EQ(got->PublicationCount, 35);
  EXPECT_EQ(got->Publications.front().Year, 2026);
  // The comparison has to be strict, as is_sorted requires. Works of the same year may therefore
  // stand in any order.
  EXPECT_TRUE(std::is_sorted(got->Publications.begin(), got->Publications.end(),
                             [](const auto& a, const auto& b) { return a.Year > b.Year; }));
  EXPECT_EQ(got->LatestPublicationYear, 2026);
  EXPECT_EQ(got->RecentPublicationCount, 30);  // 2021..2026, five each
  ASSERT_FALSE(got->Topics.empty());
  // The topic counts all 50 works although only 35 are kept, so topics have to be built before the
  // list is cut; otherwise this would read 35.
  EXPECT_EQ(got->Topics.front().WorkCount, 50);
  EXPECT_EQ(got->Topics.front().RecentWorkCount, 30);
  EXPECT_EQ(got->Topics.front().Weight, 1.0);
  EXPECT_EQ(got->Topics.front().Source, "Crossref");
  EXPECT_FALSE(got->Topics.front().SourceKey.empty());  // metadata filled
  EXPECT_EQ(got->Source, "Crossref publication metadata + declared research");
}

TEST_F(CrossrefProfile, PublicationEvidenceOfAWork) {
  crWork w = byAnaAtQRU(1);
  // With no published date, the year has to come from the created date, so 2019 is expected below
  // and not the 2025 the helper set.
  w.Published = {};
  w.Created = {2019};
  w.ContainerTitle.push_back("Journal of Soils");
  w.IsReferencedByCount = 9;
  // The tags are removed and the entity is decoded, which leaves plain text. The italic tag stands
  // in the middle of the sentence, so removing it must not swallow the word inside.
  w.Abstract = "<jats:p>Soil &amp; water in <jats:italic>bridges</jats:italic></jats:p>";
  auto got = crossrefProfileFromWorksAtInstitution(person("Ana Diaz"), qru(), {w});
  ASSERT_TRUE(got);
  const PublicationEvidence& p = got->Publications.at(0);
  EXPECT_EQ(p.ID, "10.5/w1");
  EXPECT_EQ(p.DOI, "10.5/w1");
  EXPECT_EQ(p.Year, 2019);
  EXPECT_EQ(p.Venue, "Journal of Soils");
  EXPECT_EQ(p.CitedByCount, 9);
  EXPECT_EQ(p.Abstract, "Soil & water in bridges");
  EXPECT_EQ(p.Source, "Crossref");
  EXPECT_FALSE(p.TopicNames.empty());
  // A publication names its topics just as the profile does, so a topic can be traced back to the
  // works behind it.
  EXPECT_EQ(std::vector<std::string>(p.TopicNames.begin(), p.TopicNames.end()).front(),
            got->Topics.front().Name);
}

TEST_F(CrossrefProfile, NothingAttributableIsTheNoMatchError) {
  // Her name alone gives 50 and MIT adds nothing, so the only work is left out. The outcome is an
  // error of its own kind, which a caller can tell from a failed request, and not an empty
  // profile.
  auto got = crossrefProfileFromWorksAtInstitution(
      person("Ana Diaz"), qru(), {work("10.5/x", "T", 2024, {author("Ana", "Diaz", "MIT")})});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().isAuthorNoMatch());
  EXPECT_NE(got.error().text().find("Crossref completed its QRU-scoped publication search"),
            std::string::npos);
}

// A work whose affiliation names a unit of a name its institution shares
// with other campuses, which the words cannot give to one of them ("College
// of Nursing, University of Colorado, Boulder": Boulder holds no nursing,
// two other campuses do), or a college before its name that the alias list
// gives no one, is left uncredited, and the profile says why; one the words
// give to another campus says nothing of it.
TEST_F(CrossrefProfile, AWorkWhoseUnitNoCampusCanBeToldIsLeftUncreditedAndSaysSo) {
  const scholarlyInstitutionContext boulder{.Name = "University of Colorado Boulder"};
  // All four works have the same author and year and much the same title, so only the affiliation
  // can decide which are credited.
  auto by = [](int i, std::string affiliation) {
    return work("10.5/cu" + std::to_string(i), "Alpine snowpack study " + std::to_string(i), 2024,
                {author("Ana", "Diaz", std::move(affiliation))});
  };
  const crWork here = by(1, "Department of Geography, University of Colorado, Boulder, CO, USA");
  const crWork undecided = by(2, "College of Nursing, University of Colorado, Boulder, CO, USA");
  const crWork aurora = by(3, "College of Nursing, University of Colorado, Aurora, CO, USA");
  const crWork college = by(4, "Blinn College, University of Colorado, Boulder, CO, USA");

  // Only the first work is credited. The Aurora one is dropped without a word, because its text
  // names another campus, and the other two are each left uncredited for a reason of their own.
  auto got = crossrefProfileFromWorksAtInstitution(person("Ana Diaz"), boulder,
                                                   {here, undecided, aurora, college});
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->PublicationCount, 1);
  // The size is checked first because the next line reads the last reason but one, which would be
  // out of bounds in a shorter list.
  ASSERT_GE(got->IdentityReasons.size(), 2u);
  EXPECT_EQ(got->IdentityReasons.end()[-2],
            "1 publication records left uncredited: their affiliation names a unit under a name "
            "University of Colorado Boulder shares with other campuses, and its words do not "
            "tell which campus holds it");
  EXPECT_EQ(got->IdentityReasons.back(),
            "1 publication records left uncredited: their affiliation names a college before the "
            "name of University of Colorado Boulder that the alias list gives to no one, and its "
            "words do not tell whether the college is its own or an institution of its own");

  // With no credited work there is no profile to hold the reason, so the error text has to give
  // the count of uncredited records instead.
  auto none = crossrefProfileFromWorksAtInstitution(person("Ana Diaz"), boulder, {undecided});
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().isAuthorNoMatch());
  EXPECT_NE(none.error().text().find("no confidently attributable author records; 1 publication "
                                     "records left uncredited"),
            std::string::npos)
      << none.error().text();

  // Both profiles credit the same single work, so they differ only by the two reasons for
  // uncredited works. This shows that the Aurora work added none.
  auto told = crossrefProfileFromWorksAtInstitution(person("Ana Diaz"), boulder, {here, aurora});
  ASSERT_TRUE(told);
  EXPECT_EQ(got->IdentityReasons.size(), told->IdentityReasons.size() + 2);
}

// A work whose affiliation names a hospital after its institution's name
// that the alias list does not give it is left uncredited, and the profile
// says why; the university's own hospital the list names is credited.
TEST_F(CrossrefProfile, AWorkAtAHospitalTheListDoesNotGiveTheUniversityIsLeftUncreditedAndSaysSo) {
  const scholarlyInstitutionContext wvu{.Name = "West Virginia University"};
  const scholarlyInstitutionContext iowa{.Name = "University of Iowa"};
  auto by = [](int i, std::string affiliation) {
    return work("10.5/h" + std::to_string(i), "Sepsis outcomes study " + std::to_string(i), 2024,
                {author("Ana", "Diaz", std::move(affiliation))});
  };
  const crWork campus = by(1, "Department of Biology, West Virginia University, Morgantown, WV");
  // One the list gives as a hospital of its own, and one it does not give.
  const crWork separate = by(2,
                             "Department of Medicine, West Virginia University Hospitals, "
                             "Morgantown, WV 26506, USA");
  const crWork unlisted = by(3, "West Virginia University Medical Center, Morgantown, WV");
  // The separate hospital and the unlisted one fall under the same reason, so they are counted
  // together as 2 while the campus work alone is credited.
  auto got =
      crossrefProfileFromWorksAtInstitution(person("Ana Diaz"), wvu, {campus, separate, unlisted});
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->PublicationCount, 1);
  EXPECT_EQ(got->IdentityReasons.back(),
            "2 publication records left uncredited: their affiliation names a hospital, medical "
            "center or health system holding the name of West Virginia University that the alias "
            "list does not give as its own");

  // The counterpart: a hospital after the university's name is no ground for refusal in itself.
  // The alias list decides, and it gives this one to the university.
  const crWork own = by(4, "Department of Surgery, University of Iowa Hospital, Iowa City, IA");
  auto credited = crossrefProfileFromWorksAtInstitution(person("Ana Diaz"), iowa, {own});
  ASSERT_TRUE(credited) << credited.error().text();
  EXPECT_EQ(credited->PublicationCount, 1);
}

class CrossrefEvidence : public test_support::PinnedClock {
 protected:
  // The pacing is cleared before the short interval is set, so no slot granted in an earlier test
  // delays this one. One millisecond keeps the pacing in use without making tests with several
  // requests slow.
  void SetUp() override {
    PinnedClock::SetUp();
    resetCrossrefPacingForTesting();
    setCrossrefPacingIntervalForTesting(std::chrono::milliseconds(1));
    ASSERT_TRUE(setServiceOriginForTesting(Service::Crossref, server.origin()));
  }
  // The origin is restored here because the fake server is a member and goes away with the
  // fixture; later tests must not be sent to its closed port.
  void TearDown() override {
    resetServiceSettingsForTesting();
    resetCrossrefPacingForTesting();
    PinnedClock::TearDown();
  }

  fake::FakeServer server;
  // Declared after the server it is built on, so it is created later and destroyed earlier.
  // Swapping the two would hand it a server that does not exist yet.
  fake::FakeCrossref crossref{server};
};

// Three publications from the shared corpus are enough, so the targeted query, which costs one
// more request for each person, is not sent. The next test shows that two are not enough.
TEST_F(CrossrefEvidence, ACorpusWithThreePublicationsDecidesAlone) {
  for (int i = 0; i < 3; ++i) crossref.addWork(byAnaAtQRU(i));
  Fetcher fetcher;
  auto got = crossrefEvidenceForFacultyAtInstitution(fetcher, person("Ana Diaz"), qru());
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got->PublicationCount, 3);
  EXPECT_EQ(crossref.count(Kind::Corpus), 1);
  EXPECT_EQ(crossref.count(Kind::Targeted), 0);
}

TEST_F(CrossrefEvidence, ThinCorpusFallsToTheTargetedQueryWhoseOutcomeDecides) {
  for (int i = 0; i < 2; ++i) crossref.addWork(byAnaAtQRU(i));
  Fetcher fetcher;
  // The corpus finds Ana twice; the targeted query (by family name "Diaz")
  // returns the same two works, so the profile comes from it.
  auto ana = crossrefEvidenceForFacultyAtInstitution(fetcher, person("Ana Diaz"), qru());
  ASSERT_TRUE(ana) << ana.error().text();
  EXPECT_EQ(ana->PublicationCount, 2);
  // Rosa Diaz: nothing in the corpus, and the targeted works name Ana.
  auto rosa = crossrefEvidenceForFacultyAtInstitution(fetcher, person("Rosa Diaz"), qru());
  ASSERT_FALSE(rosa);
  EXPECT_TRUE(rosa.error().isAuthorNoMatch());
  // Both people use one fetcher, so the corpus is fetched once and shared, while each of them
  // needs a targeted query of their own.
  EXPECT_EQ(crossref.count(Kind::Corpus), 1);
  EXPECT_EQ(crossref.count(Kind::Targeted), 2);

  // The last request is Rosa's targeted query. It sends the full name, and the fake answers by
  // family name, which is why she is offered works that name Ana.
  auto request = server.requests().back();
  EXPECT_EQ(request.param("query.author"), "Rosa Diaz");
  EXPECT_EQ(request.param("rows"), "60");
}

TEST_F(CrossrefEvidence, FailuresOfTheTargetedQueryAreReturned) {
  // A failed corpus counts like a thin one: the search goes on to the targeted query. When that
  // fails too, its 502 is the error returned and the corpus's 500 is not mentioned.
  crossref.failNext(Kind::Corpus, {500});
  crossref.failNext(Kind::Targeted, {502});
  Fetcher fetcher;
  auto got = crossrefEvidenceForFacultyAtInstitution(fetcher, person("Ana Diaz"), qru());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "Crossref HTTP 502");
}

TEST_F(CrossrefEvidence, NoInstitutionNameIsRefusedBeforeAnyRequest) {
  Fetcher fetcher;
  // A name of blanks counts as no name. It is refused before the corpus is asked for, so the
  // server sees no request at all.
  auto got = crossrefEvidenceForFacultyAtInstitution(fetcher, person("Ana Diaz"),
                                                     scholarlyInstitutionContext{.Name = "  "});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(),
            "Crossref cannot validate Ana Diaz because ORVANTA has no institution for the faculty "
            "record");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace orvanta
