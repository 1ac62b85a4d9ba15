/*
 * Pins the forms in which opportunity data is stored and compared: the ids built for each kind of
 * collector, equality of source references, the JSON text, and the rule for a closed record. The
 * tests share no state and work on plain values, so their order does not matter. Expected ids and
 * JSON are written out as literals, so a change in hash input, key order or left-out fields fails
 * here.
 */
#include "refresh/opportunity.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/closed_record.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

TEST(OpportunityIDs, CollectorKindsKeepTheirStoredForms) {
  EXPECT_EQ(nsfOpportunityID("NSF 24-570", "Quantum Leap"), "nsf-1272de47eaf437d2");
  EXPECT_EQ(grantsGovOpportunityID("358123"), "gg-358123");
  // The title enters as passed, trailing blank included.
  EXPECT_EQ(directOpportunityID("src-1", "https://x.org/call", "Seed Grant "),
            "direct-09d0b7d8f49fd85b");
}

// A different source class and retrieval time still match in the first case, while one changed
// letter case or a trailing slash in the URL already makes another reference.
TEST(SameSourceRef, ExactTripleDecides) {
  const SourceRef base{"NSF Direct", "Federal", "https://nsf.gov/a", "", "2026-01-01T00:00:00Z"};
  struct Case {
    const char* name;
    SourceRef other;
    bool want;
  };
  const Case cases[] = {
      {"both_without_external_id_other_class_and_time",
       {"NSF Direct", "Foundation", "https://nsf.gov/a", "", "2027-05-05T00:00:00Z"},
       true},
      {"source_case_differs", {"nsf direct", "Federal", "https://nsf.gov/a", "", ""}, false},
      {"url_differs", {"NSF Direct", "Federal", "https://nsf.gov/a/", "", ""}, false},
      {"external_id_only_on_one",
       {"NSF Direct", "Federal", "https://nsf.gov/a", "24-570", ""},
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameSourceRef(base, c.other), c.want) << c.name;
}

TEST(OpportunityJSON, EmptyRecordWritesOnlyTheAlwaysPresentKeys) {
  EXPECT_EQ(json::encodeJSON(Opportunity{}),
            R"({"id":"","title":"","sponsor":"","sourceClass":"","opportunityType":"",)"
            R"("status":"","url":"","synopsis":"","preliminaryRequired":false,"rolling":false,)"
            R"("awardFloor":0,"awardCeiling":0,"programFunding":0,"expectedAwards":0,)"
            R"("sourceRefs":null,"duplicateCount":0,"matchScore":0,"teamScore":0,)"
            R"("matches":null,"teams":null,"lastSeen":"","firstSeen":""})");
  // An empty external id drops its key altogether, unlike the empty strings of the record above,
  // which are written as "".
  SourceRef ref{"Board", "State", "https://b.org", "", "t"};
  EXPECT_EQ(json::encodeJSON(ref),
            R"({"source":"Board","sourceClass":"State","url":"https://b.org","retrievedAt":"t"})");
}

// A null list decodes to an empty one, absent keys keep their defaults, and the unknown futureKey
// is skipped rather than refused.
TEST(OpportunityJSON, OlderFilesReadMissingAndNullAsEmpty) {
  auto o = json::decodeJSON<Opportunity>(
      R"({"id":"gg-1","sourceRefs":null,"matches":[],"futureKey":{"x":1}})");
  ASSERT_TRUE(o.has_value()) << o.error().text();
  EXPECT_EQ(o->ID, "gg-1");
  EXPECT_TRUE(o->SourceRefs.empty());
  EXPECT_TRUE(o->Matches.empty());
  EXPECT_EQ(o->DuplicateCount, 0);
  EXPECT_FALSE(o->Historical);
}

TEST(OpportunityRecord, HistoricalOpenRecordIsClosed) {
  Opportunity o;
  o.Status = std::string(kStatusOpen);
  o.Historical = true;
  EXPECT_TRUE(opportunityIsClosedRecord(o));
  o.Historical = false;
  EXPECT_FALSE(opportunityIsClosedRecord(o));
}

}  // namespace
}  // namespace orvanta
