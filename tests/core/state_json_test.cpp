/*
 * Pins the JSON form of the saved state, byte for byte, in both directions. One group of tests
 * builds a state in memory and compares the encoder's output, whole and in chunks, with a fixed
 * text. The other decodes hand-written files, encodes the result again and compares that, so a
 * member lost by either the decoder or the encoder shows up as a difference. The last tests cover
 * what missing and wrongly typed members decode to. Changing a member's order, name or omission
 * rule means changing the expected texts here.
 */
#include "core/state_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

// A small state that touches every encoding rule: member order, omitted
// empty members, null versus [], escapes, repaired UTF-8 and floats.
State smallState() {
  // Members left unset here matter as much as those set: the expected text shows which are written
  // as null, 0 or an empty string and which are left out.
  State s;
  s.Version = "2.2.86";
  // The blank root address and the false last flag do not appear in the output, while the college
  // below writes its false builtIn flag. Omission therefore depends on the member and not on the
  // value alone.
  s.Institutions = {Institution{"qru", "QRU", "", true, true, false}};
  s.Colleges = {College{"college-1", "qru", "Arts & <Sciences>", "https://x.edu/a?b=1&c=2", true,
                        false, true}};
  Faculty f;
  f.ID = "fac-1";
  f.DepartmentID = "qru-eng-cse";
  // The literal is split after \xFF because the B of Byte is a hex digit and would otherwise be
  // read as part of the escape. Each of the two invalid bytes becomes one U+FFFD in the output.
  f.Name =
      "Jos\xE9 Bad\xFF"
      "Byte";  // Latin-1 bytes, not UTF-8
  // U+2028 is valid UTF-8 here, yet the encoder must write it as a six-character escape.
  f.Research = "line\u2028break";
  f.Enabled = true;
  f.Expertise.Status = "VERIFIED";
  // The recent work count is not set, and the output still carries it as 0.
  f.Expertise.Topics = {ExpertiseTopic{.Name = "Robotics", .Weight = 0.35, .WorkCount = 3}};
  f.Expertise.Publications = {
      PublicationEvidence{.Title = "On \"Quotes\"", .Year = 2024, .CitedByCount = 1}};
  s.Faculty = {f};
  // Assigning an empty list makes it present but empty, which is written as []. Departments and
  // Sources are never assigned and come out as null.
  s.FundedProjects = {};
  s.FundedProjectSources = {FundedProjectSourceHealth{.ID = "nsf-awards", .Count = 2}};
  s.SPAWorkbook.Total = 1234.5;
  // These two values force exponent form, 1e+21 and 1e-7, while 1234.5 above stays in plain
  // decimal form.
  s.SPAWorkbook.FiscalYears = {SPAFiscalSummary{.FiscalYear = 2025, .Total = 1e21, .New = 1e-7}};
  Opportunity o;
  o.ID = "gg-1";
  o.Title = "Grants > 5M";
  // Larger than 32 bits can hold (4294967296 is 2 to the 32nd), so narrowing anywhere on the way
  // would change the digits.
  o.AwardCeiling = 5000000000LL;
  // The blank fourth value is left out of the output, so retrievedAt follows url directly.
  o.SourceRefs = {
      SourceRef{"Grants.gov", "Federal", "https://g.gov/1", "", "2026-01-02T03:04:05Z"}};
  // Themes is made explicitly empty and is written as [], whereas the Teams list of the same
  // opportunity stays unset and is written as null.
  o.Matches = {FacultyMatch{.FacultyID = "fac-1",
                            .Score = 71,
                            .Reasons = {"fit"},
                            .Themes = List<std::string>::emptyValue()}};
  o.Tags = {"ai"};
  s.Opportunities = {o};
  s.News = {};
  s.Reports = {};
  s.DeletedFacultyKeys = {};  // empty: omitted like an unset list
  s.StopWithBrowser = true;
  // The entries are given in reverse on purpose: the output lists fac-1 before fac-2, so the bytes
  // depend on the keys and not on the order of insertion. The two other tables stay unset and are
  // written as null.
  s.MatchingBaseline.Faculty = {{"fac-2", "b"}, {"fac-1", "a"}};
  s.StrongMatchThreshold = 60;
  return s;
}

TEST(StateJSON, EncodesExactBytes) {
  std::string out;
  encodeState(smallState(), out);
  const std::string want =
      R"({"version":"2.2.86",)"
      R"("institutions":[{"id":"qru","name":"QRU","enabled":true,"builtIn":true}],)"
      R"("colleges":[{"id":"college-1","institutionId":"qru","name":"Arts \u0026 \u003cSciences\u003e",)"
      R"("rootUrl":"https://x.edu/a?b=1\u0026c=2","enabled":true,"builtIn":false,"manual":true}],)"
      R"("departments":null,)"
      R"("faculty":[{"id":"fac-1","collegeId":"","departmentId":"qru-eng-cse",)"
      "\"name\":\"Jos\uFFFD Bad\uFFFDByte\",\"title\":\"\","
      R"("research":"line\u2028break","roleClass":"","enabled":true,"sourceUrl":"","updatedAt":"",)"
      R"("expertise":{"status":"VERIFIED","identityConfidence":0,"evidenceConfidence":0,)"
      R"("topics":[{"name":"Robotics","weight":0.35,"workCount":3,"recentWorkCount":0}],)"
      R"("publications":[{"title":"On \"Quotes\"","year":2024,"citedByCount":1}],)"
      R"("publicationCount":0,"recentPublicationCount":0,"latestPublicationYear":0}}],)"
      R"("fundedProjects":[],)"
      R"("fundedProjectSources":[{"id":"nsf-awards","name":"","url":"","method":"","count":2}],)"
      R"("spaWorkbook":{"imported":false,"rows":0,"awardCount":0,"grantCount":0,)"
      R"("fiscalYears":[{"fiscalYear":2025,"label":"","rows":0,"total":1e+21,"new":1e-7,)"
      R"("continuing":0,"engineeringTotal":0}],"total":1234.5,"engineeringTotal":0},)"
      R"("opportunities":[{"id":"gg-1","title":"Grants \u003e 5M","sponsor":"","sourceClass":"",)"
      R"("opportunityType":"","status":"","url":"","synopsis":"","preliminaryRequired":false,)"
      R"("rolling":false,"awardFloor":0,"awardCeiling":5000000000,"programFunding":0,)"
      R"("expectedAwards":0,"sourceRefs":[{"source":"Grants.gov","sourceClass":"Federal",)"
      R"("url":"https://g.gov/1","retrievedAt":"2026-01-02T03:04:05Z"}],"duplicateCount":0,)"
      R"("matchScore":0,"teamScore":0,"matches":[{"facultyId":"fac-1","name":"","collegeId":"",)"
      R"("departmentId":"","score":71,"rankPercentile":0,"confidence":0,"publicationMax":0,)"
      R"("publicationBreadth":0,"topicAlignment":0,"recentEvidence":0,"declaredAlignment":0,)"
      R"("reasons":["fit"],"themes":[]}],"teams":null,"lastSeen":"","firstSeen":"","tags":["ai"]}],)"
      R"("news":[],"sources":null,)"
      R"("nsfCoverage":{"robotsSitemaps":0,"sitemapFiles":0,"sitemapCandidates":0,)"
      R"("sitemapActive":0,"sitemapErrors":0,"grantsGovNsf":0,"grantsGovNsfFiltered":0,)"
      R"("grantsGovAllPostedScanned":0,"grantsGovXmlNsf":0,"rssLatest":0,"rssDeadlines":0,)"
      R"("canonicalNsf":0,"overlap":0,"directOnly":0,"grantsGovOnly":0,"strategy":""},)"
      R"("reports":[],"backgroundEnabled":false,"stopWithBrowser":true,)"
      R"("matchingBaseline":{"faculty":{"fac-1":"a","fac-2":"b"},"opportunities":null,"news":null},)"
      R"("strongMatchThreshold":60})";
  // The whole text is compared, so a stray space or a swapped member fails as surely as a wrong
  // value.
  EXPECT_EQ(out, want);
}

TEST(StateJSON, ChunkedEncodingGivesTheSameBytes) {
  std::string inMemory;
  encodeState(smallState(), inMemory);
  std::string buffer, streamed;
  // The pieces passed to the callback, joined in the order they arrive, must equal the in-memory
  // text: a chunk boundary may not drop, repeat or reorder a byte, even inside an escape or a
  // number.
  ASSERT_TRUE(encodeStateChunked(
      smallState(), buffer,
      [&](std::string_view chunk) {
        // The chunk is copied during the call, so nothing here relies on the view staying valid
        // afterwards.
        streamed.append(chunk);
        return true;
      },
      64));
  EXPECT_EQ(streamed, inMemory);
}

// A state file as an older or newer program may have written it: unknown
// keys (ignored), keys in another case, nulls (kept as null where the member
// is a list or table, empty elsewhere), missing keys, and every record kind.
TEST(StateJSON, RoundTripsAHandMadeFile) {
  // The capitalised Institutions key must still reach its member, and legacyFlag and extra must
  // vanish. Nulls go three ways in the expected text: a null reasons list stays null, a null
  // directoryUrl becomes an empty string, and a null topicNames is left out altogether.
  const std::string file =
      R"({"version":"2.2.80","legacyFlag":true,"Institutions":null,)"
      R"("colleges":[{"id":"c","institutionId":"","name":"C","enabled":true,"builtIn":true,"extra":1}],)"
      R"("departments":[{"id":"d","collegeId":"c","name":"D","directoryUrl":null,"enabled":false,"builtIn":true,"lastCount":4}],)"
      R"("faculty":[{"id":"f","name":"N","expertise":{"status":"PARTIAL","topics":[{"name":"T","weight":0.125,"deleted":true}],)"
      R"("topicOverrides":[{"key":"openalex:t1","deleted":true}],"identityReasons":["r"],"coauthorOpenAlexIds":["A1"],)"
      R"("publications":[{"title":"P","year":2020,"topicIds":["t1"],"topicNames":null}],"openAlexIdentityConfidence":80}}],)"
      R"("fundedProjects":null,)"
      R"("fundedProjectSources":[{"id":"nih-reporter","name":"NIH RePORTER","url":"u","method":"m","needsRetry":true,"consecutiveFailures":2}],)"
      R"("spaWorkbook":{"imported":true,"rows":2,"costCenters":[{"fiscalYear":2024,"hierarchy":"H","costCenterId":"cc","costCenter":"CC","rows":2,"new":1.5,"continuing":0,"total":1.5}],)"
      R"("topSponsors":[{"sponsor":"NSF","rows":2,"awards":1,"total":1.5}],"validationChecks":["ok"]},)"
      R"("deletedFundedProjectKeys":["k"],)"
      R"("rejectedFundedProjectMatches":[{"source":"NSF Award Search","sourceExternalId":"1","facultyId":"f","rejectedAt":"t"}],)"
      R"("opportunities":null,)"
      R"("news":[{"id":"n","title":"T","source":"S","category":"C","url":"U","summary":"","signalStrength":40,"forecasted":true,)"
      R"("facultyMatches":[{"facultyId":"f","name":"N","collegeId":"c","departmentId":"d","score":50,"rankPercentile":90,"confidence":70,)"
      R"("publicationMax":1,"publicationBreadth":2,"topicAlignment":3,"recentEvidence":4,"declaredAlignment":5,"semanticAlignment":6,)"
      R"("priorAwardFunding":9000000000,"priorProgramRecipient":true,"reasons":null,"themes":["x"],"evidencePublications":["P, 2020"]}]}],)"
      R"("sources":[{"id":"nsf-full","name":"NSF","class":"Federal","url":"u","method":"m","status":"OK","message":"","count":3,"new":0,"changed":0,"lastChecked":"t"}],)"
      R"("nsfCoverage":{"grantsGovXmlSource":"x.zip","strategy":"s","lastFullCatalog":"t"},)"
      R"("reports":null,"opportunityRefreshFailedSources":["darpa"],"stopWithBrowser":false,)"
      R"("matchingBaseline":{"version":"v","faculty":{},"opportunities":{"o":"1"}},"majorUpdate":true})";
  // Covers the records that the first file leaves null: opportunities with teams and past
  // recipients, and funded projects with fiscal amounts and linked faculty.
  const std::string opportunityFile =
      R"({"opportunities":[{"id":"o","teams":[{"rank":1,"score":80,"mode":"Best fit","coverageScore":1,"memberFitScore":2,)"
      R"("complementarity":3,"cohesionScore":4,"noveltyScore":5,"facultyIds":["f"],"facultyNames":["N"],"departments":[],)"
      R"("rationale":"r","ideas":["i1","i2","i3"]}],"pastRecipients":[{"facultyId":"f","facultyName":"","role":"Investigator",)"
      R"("awardTitle":"A","amount":12,"matchType":"Past program recipient"}],"priority":true,"historical":true}],)"
      R"("fundedProjects":[{"id":"award-nsf-1","title":"A","sponsor":"NSF","awardAmount":10,"fiscalAmounts":[{"fiscalYear":2024,"amount":10}],)"
      R"("status":"Active","atQru":true,"source":"NSF Award Search","faculty":[{"facultyId":"f","facultyName":"N","role":"PI","confidence":100,"matchBasis":"b"}]}]})";

  auto state = decodeState(file);
  // The assertion stops the test before the result is dereferenced, and its message carries the
  // decoder's reason.
  ASSERT_TRUE(state) << state.error().text();
  std::string out;
  encodeState(*state, out);
  // The result is the file in the encoder's own form and not a copy of it. Members are reordered,
  // as with coauthorOpenAlexIds, which moves behind publications. Missing numbers such as
  // awardCount appear as 0, and the missing strongMatchThreshold is not written at all.
  EXPECT_EQ(
      out,
      R"({"version":"2.2.80","institutions":null,)"
      R"("colleges":[{"id":"c","institutionId":"","name":"C","enabled":true,"builtIn":true}],)"
      R"("departments":[{"id":"d","collegeId":"c","name":"D","directoryUrl":"","enabled":false,"builtIn":true,"lastCount":4}],)"
      R"("faculty":[{"id":"f","collegeId":"","departmentId":"","name":"N","title":"","research":"","roleClass":"",)"
      R"("enabled":false,"sourceUrl":"","updatedAt":"","expertise":{"status":"PARTIAL","identityConfidence":0,)"
      R"("evidenceConfidence":0,"identityReasons":["r"],"topics":[{"name":"T","weight":0.125,"workCount":0,)"
      R"("recentWorkCount":0,"deleted":true}],"topicOverrides":[{"key":"openalex:t1","deleted":true}],)"
      R"("publications":[{"title":"P","year":2020,"citedByCount":0,"topicIds":["t1"]}],"publicationCount":0,)"
      R"("recentPublicationCount":0,"latestPublicationYear":0,"coauthorOpenAlexIds":["A1"],)"
      R"("openAlexIdentityConfidence":80}}],)"
      R"("fundedProjects":null,)"
      R"("fundedProjectSources":[{"id":"nih-reporter","name":"NIH RePORTER","url":"u","method":"m","count":0,)"
      R"("needsRetry":true,"consecutiveFailures":2}],)"
      R"("spaWorkbook":{"imported":true,"rows":2,"awardCount":0,"grantCount":0,"costCenters":[{"fiscalYear":2024,)"
      R"("hierarchy":"H","costCenterId":"cc","costCenter":"CC","rows":2,"new":1.5,"continuing":0,"total":1.5}],)"
      R"("topSponsors":[{"sponsor":"NSF","rows":2,"awards":1,"total":1.5}],"total":0,"engineeringTotal":0,)"
      R"("validationChecks":["ok"]},)"
      R"("deletedFundedProjectKeys":["k"],)"
      R"("rejectedFundedProjectMatches":[{"source":"NSF Award Search","sourceExternalId":"1","facultyId":"f","rejectedAt":"t"}],)"
      R"("opportunities":null,)"
      R"("news":[{"id":"n","title":"T","source":"S","category":"C","url":"U","summary":"","signalStrength":40,)"
      R"("forecasted":true,"facultyMatches":[{"facultyId":"f","name":"N","collegeId":"c","departmentId":"d",)"
      R"("score":50,"rankPercentile":90,"confidence":70,"publicationMax":1,"publicationBreadth":2,)"
      R"("topicAlignment":3,"recentEvidence":4,"declaredAlignment":5,"semanticAlignment":6,)"
      R"("priorAwardFunding":9000000000,"priorProgramRecipient":true,"reasons":null,"themes":["x"],)"
      R"("evidencePublications":["P, 2020"]}]}],)"
      R"("sources":[{"id":"nsf-full","name":"NSF","class":"Federal","url":"u","method":"m","status":"OK",)"
      R"("message":"","count":3,"new":0,"changed":0,"lastChecked":"t"}],)"
      R"("nsfCoverage":{"robotsSitemaps":0,"sitemapFiles":0,"sitemapCandidates":0,"sitemapActive":0,)"
      R"("sitemapErrors":0,"grantsGovNsf":0,"grantsGovNsfFiltered":0,"grantsGovAllPostedScanned":0,)"
      R"("grantsGovXmlNsf":0,"grantsGovXmlSource":"x.zip","rssLatest":0,"rssDeadlines":0,"canonicalNsf":0,)"
      R"("overlap":0,"directOnly":0,"grantsGovOnly":0,"strategy":"s","lastFullCatalog":"t"},)"
      R"("reports":null,"opportunityRefreshFailedSources":["darpa"],"backgroundEnabled":false,)"
      R"("stopWithBrowser":false,"matchingBaseline":{"version":"v","faculty":{},"opportunities":{"o":"1"},)"
      R"("news":null},"majorUpdate":true})");

  auto second = decodeState(opportunityFile);
  ASSERT_TRUE(second) << second.error().text();
  // Emptied first, so the check does not depend on whether encodeState appends to or replaces the
  // text.
  out.clear();
  encodeState(*second, out);
  // The search key includes the opening bracket, so it matches only a list that was written as an
  // array. Without a match, substr throws and the test fails.
  const std::string opportunities = out.substr(out.find(R"("opportunities":[)"));
  // The cut ends where the news member starts, which directly follows the opportunities. The empty
  // departments list of the team must stay [], while the missing sourceRefs and matches come out
  // as null.
  EXPECT_EQ(
      opportunities.substr(0, opportunities.find(R"(,"news")")),
      R"("opportunities":[{"id":"o","title":"","sponsor":"","sourceClass":"","opportunityType":"",)"
      R"("status":"","url":"","synopsis":"","preliminaryRequired":false,"rolling":false,"awardFloor":0,)"
      R"("awardCeiling":0,"programFunding":0,"expectedAwards":0,"sourceRefs":null,"duplicateCount":0,)"
      R"("matchScore":0,"teamScore":0,"matches":null,"teams":[{"rank":1,"score":80,"mode":"Best fit",)"
      R"("coverageScore":1,"memberFitScore":2,"complementarity":3,"cohesionScore":4,"noveltyScore":5,)"
      R"("facultyIds":["f"],"facultyNames":["N"],"departments":[],"rationale":"r","ideas":["i1","i2","i3"]}],)"
      R"("lastSeen":"","firstSeen":"","priority":true,"historical":true,"pastRecipients":[{"facultyId":"f",)"
      R"("facultyName":"","role":"Investigator","awardTitle":"A","amount":12,"matchType":"Past program recipient"}]}])");
  // Searched in the full output because fundedProjects is written before opportunities, so the cut
  // above has removed it.
  EXPECT_NE(
      out.find(
          R"("fundedProjects":[{"id":"award-nsf-1","title":"A","sponsor":"NSF","awardAmount":10,)"
          R"("fiscalAmounts":[{"fiscalYear":2024,"amount":10}],"status":"Active","atQru":true,)"
          R"("source":"NSF Award Search","faculty":[{"facultyId":"f","facultyName":"N","role":"PI",)"
          R"("confidence":100,"matchBasis":"b"}]}])"),
      std::string::npos);
}

TEST(StateJSON, MissingThresholdReadsAsZero) {
  auto state = decodeState("{}");
  ASSERT_TRUE(state);
  // The decoder does not fill in defaults: a missing threshold reads as 0 and not as the 60 that
  // defaultState gives, so a caller has to treat 0 as not set.
  EXPECT_EQ(state->StrongMatchThreshold, 0);
  // A missing list reads as null, the same as an explicit null, and stays distinct from an empty
  // one.
  EXPECT_TRUE(state->Opportunities.isNull());
}

TEST(StateJSON, WrongTypedMemberNamesItsKey) {
  // The error must spell out the full path, with the index of each list on the way, so that one
  // bad value can be found in a large file.
  auto state =
      decodeState(R"({"faculty":[{"id":"f","expertise":{"topics":[{"weight":"high"}]}}]})");
  ASSERT_FALSE(state);
  EXPECT_EQ(
      state.error().text(),
      R"(decode JSON: key "faculty[0].expertise.topics[0].weight": expected a number, found a string)");
  // A number in quotes is refused and not converted; a single wrong type fails the whole decode.
  auto threshold = decodeState(R"({"strongMatchThreshold":"60"})");
  ASSERT_FALSE(threshold);
  EXPECT_NE(threshold.error().text().find("\"strongMatchThreshold\""), std::string::npos);
}

}  // namespace
}  // namespace orvanta
