// A person's institution context and how OpenAlex institutions are compared
// with it.

#include "expertise/scholarly_context.hpp"

#include <gtest/gtest.h>

#include "core/defaults.hpp"
#include "expertise/institution_label.hpp"

namespace orvanta {
namespace {

// Some names carry stray spaces so that trimming shows. The college qru-eng points to an
// institution that has no record here, which the fallback test relies on.
State hierarchy() {
  State s;
  s.Institutions = {Institution{
      .ID = "gulf", .Name = " Gulf Tech ", .RootURL = "https://gulf.edu/", .Manual = true}};
  s.Colleges = {College{.ID = "gulf-sci", .InstitutionID = "gulf", .Name = "Science "},
                College{.ID = "qru-eng", .InstitutionID = "qru", .Name = "QRU Engineering"}};
  s.Departments = {Department{.ID = "d1", .CollegeID = "gulf-sci", .Name = " Physics"}};
  return s;
}

// The person's college id leads to the college, and the college to its institution. Ids and names
// are trimmed on the way, and the person's own institution is not listed among the others.
TEST(FacultyScholarlyContext, FromTheHierarchy) {
  auto ctx = facultyScholarlyContext(hierarchy(),
                                     Faculty{.CollegeID = " gulf-sci ", .DepartmentID = "d1"});
  EXPECT_EQ(ctx.OrvantaInstitutionID, "gulf");
  EXPECT_EQ(ctx.Name, "Gulf Tech");
  EXPECT_EQ(ctx.RootURL, "https://gulf.edu/");
  EXPECT_EQ(ctx.CollegeName, "Science");
  EXPECT_EQ(ctx.DepartmentName, "Physics");
  EXPECT_TRUE(ctx.Manual);
  EXPECT_TRUE(ctx.OtherInstitutionNames.empty());
  EXPECT_EQ(scholarlyContextLabel(ctx), "Gulf Tech · Science · Physics");
}

TEST(FacultyScholarlyContext, HomeCollegeWithoutInstitutionRecordFallsBackToHome) {
  State s = hierarchy();
  s.Colleges.clear();  // not even the college: the college id alone decides
  // The home institution's data comes from builtInInstitution(), since the state has no record of
  // it. The department is still found by its own id, although it belongs to a college of the other
  // institution.
  auto ctx = facultyScholarlyContext(s, Faculty{.CollegeID = " qru-eng", .DepartmentID = "d1"});
  EXPECT_EQ(ctx.OrvantaInstitutionID, "qru");
  EXPECT_EQ(ctx.Name, "QRU");
  EXPECT_EQ(ctx.RootURL, builtInInstitution().RootURL);
  EXPECT_EQ(ctx.DepartmentName, "Physics");
  // The other names are passed on as stored, spaces included, unlike ctx.Name.
  EXPECT_EQ(ctx.OtherInstitutionNames, std::vector<std::string>{" Gulf Tech "});
  EXPECT_TRUE(isQRUMainContext(ctx));
  // These two contexts carry no id, so the name decides, with "The" and outer spaces ignored.
  EXPECT_FALSE(isQRUMainContext(scholarlyInstitutionContext{.Name = "Gulf Tech"}));
  EXPECT_TRUE(isQRUMainContext(scholarlyInstitutionContext{.Name = " The QRU "}));
}

TEST(InstitutionNames, LabelsTokensAndSimilarity) {
  EXPECT_EQ(normalizeInstitutionLabel("  The Regents' College (Main) "), "regents college main");
  EXPECT_EQ(normalizeInstitutionLabel("The"), "");
  // Texas and university are shared, austin is the third distinct token, and "of" and "at" do not
  // count: 2 of 3.
  EXPECT_DOUBLE_EQ(tokenSimilarity("University of Texas at Austin", "Texas University"), 2.0 / 3);
  EXPECT_EQ(tokenSimilarity("", "Texas University"), 0);
  // One-byte words and stop words are no tokens.
  EXPECT_EQ(institutionTokens("The A&M College of X"), std::set<std::string>{"college"});
}

TEST(InstitutionHosts, HostFamilies) {
  EXPECT_EQ(normalizedHost(" https://WWW.Gulf.edu:8443/x?y "), "gulf.edu");
  // Without a scheme no host is found. Two empty hosts are not a family, which is why the
  // identical bare names at the end of this test do not match.
  EXPECT_EQ(normalizedHost("gulf.edu/x"), "");
  EXPECT_TRUE(sameHostFamily("http://www.eng.gulf.edu/a", "https://gulf.edu"));
  EXPECT_TRUE(sameHostFamily("https://gulf.edu", "https://gulf.edu/b"));
  // A subdomain must end at a dot, so a host that merely ends in the same letters is a stranger.
  EXPECT_FALSE(sameHostFamily("https://xgulf.edu", "https://gulf.edu"));
  EXPECT_FALSE(sameHostFamily("gulf.edu", "gulf.edu"));
}

TEST(InstitutionCandidateScore, NameSiteCountryTypeAndSisterCampuses) {
  scholarlyInstitutionContext gulf{.Name = "Gulf Tech", .RootURL = "https://www.gulf.edu/"};
  oaInstitution x{.DisplayName = "Gulf Tech",
                  .CountryCode = "us",
                  .Type = "Education",
                  .HomepageURL = "http://research.gulf.edu"};
  // The same name gives 120, a site in the same host family 55, and country and type 4 each.
  EXPECT_EQ(institutionCandidateScore(gulf, x), 120 + 55 + 4 + 4);
  // An alternative name adds 110 once; a partial name scores its token overlap.
  oaInstitution alt{.DisplayName = "Gulf Technological Institute",
                    .DisplayNameAlternatives = {"gulf-tech", "The Gulf Tech"}};
  // Both alternatives normalise to the context's name, yet 110 is added once. The 17 comes from
  // the display name, which shares only "gulf" with it.
  EXPECT_EQ(institutionCandidateScore(gulf, alt), 17 + 110);

  scholarlyInstitutionContext home{.OrvantaInstitutionID = "qru", .Name = "QRU"};
  oaInstitution sister{.DisplayName = "QRU Health Sciences Center at QRU Alden"};
  // The shared "QRU" earns 14, but the sister campus deduction takes the total to -186, so a
  // similar name cannot lift it above zero.
  EXPECT_EQ(institutionCandidateScore(home, sister), 14 - 200);
}

// Sharing the QRU name is not enough, since a campus with its own place name is left out. A blank
// name matches nothing.
TEST(HomeFamily, UniversityAndAgCenterButNoSisterCampus) {
  EXPECT_TRUE(isQRUFamilyInstitution({.DisplayName = "QRU"}));
  EXPECT_TRUE(isQRUFamilyInstitution({.DisplayName = "QRU AgCenter"}));
  EXPECT_FALSE(isQRUFamilyInstitution({.DisplayName = "QRU Eastport"}));
  EXPECT_FALSE(isQRUFamilyInstitution({.DisplayName = "Gulf Tech"}));
  EXPECT_FALSE(isQRUFamilyInstitution({.DisplayName = "  "}));
  // This author has nothing but an affiliation, so the entries in that list must be searched too.
  oaAuthor viaAffiliation{.Affiliations = {oaAffiliation{.Institution = {.DisplayName = "QRU"}}}};
  EXPECT_TRUE(authorAtQRUFamily(viaAffiliation));
  EXPECT_FALSE(authorAtQRUFamily(oaAuthor{}));
}

TEST(AffiliationTests, IdLineageRorNameAndSite) {
  oaInstitution target{.ID = "https://openalex.org/I1", .ROR = "https://ror.org/05x"};
  // The short id and the full address form name the same institution.
  EXPECT_TRUE(institutionMatchesOpenAlexTarget({.ID = "I1"}, target));
  // The target appears only in the lineage, so a unit below it counts as the target.
  EXPECT_TRUE(institutionMatchesOpenAlexTarget(
      {.ID = "I9", .Lineage = {"https://openalex.org/I9", "https://openalex.org/I1"}}, target));
  EXPECT_TRUE(
      institutionMatchesOpenAlexTarget({.ID = "I9", .ROR = " HTTPS://ror.org/05X "}, target));
  EXPECT_FALSE(institutionMatchesOpenAlexTarget({.ID = "I9"}, target));

  // No OpenAlex target is set yet, so only the name, an alternative name or the host family can
  // match.
  scholarlyInstitutionContext ctx{.Name = "Gulf Tech", .RootURL = "https://gulf.edu"};
  EXPECT_TRUE(institutionMatchesScholarlyContext({.DisplayName = "gulf-tech"}, ctx));
  EXPECT_TRUE(institutionMatchesScholarlyContext(
      {.DisplayName = "GT", .DisplayNameAlternatives = {"The Gulf Tech"}}, ctx));
  EXPECT_TRUE(institutionMatchesScholarlyContext(
      {.DisplayName = "GT", .HomepageURL = "https://cs.gulf.edu"}, ctx));
  EXPECT_FALSE(institutionMatchesScholarlyContext({.DisplayName = "GT"}, ctx));
  // With the target set, the id is enough for the name "GT" that failed just above.
  ctx.OpenAlex = target;
  EXPECT_TRUE(institutionMatchesScholarlyContext({.ID = "I1", .DisplayName = "GT"}, ctx));
}

}  // namespace
}  // namespace orvanta
