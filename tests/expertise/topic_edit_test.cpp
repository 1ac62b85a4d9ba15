/*
 * Tests hand edits to one topic of an expertise profile, made through setTopicOverride, and how
 * they outlive new provider data. An edit lives in two places: on the shown topic, and in
 * TopicOverrides, from which mergeExpertiseProvider lays it over fresh topics again. The tests
 * apply actions by key and then read both places, along with the summary and the time stamp, which
 * the pinned clock makes exact.
 */
#include "expertise/topic_edit.hpp"

#include <gtest/gtest.h>

#include <string>

#include "expertise/clock_fixture.hpp"
#include "expertise/provider_merge.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

using test_support::kPinnedNowISO;

// The key is the provider's name in lower case, a colon and the topic's ID.
constexpr const char* kRobotics = "openalex:T1";

// No topic sets SourceKey, so a key seen there later was filled in by setTopicOverride. Robotics
// comes first, which the tests rely on when they read Topics[0].
ExpertiseProfile openAlexProfile() {
  ExpertiseProfile p;
  p.OpenAlexAuthorID = "A1";
  p.Topics = {
      {.ID = "T1", .Name = "Robotics", .Field = "Engineering", .Weight = 0.8},
      {.ID = "T2", .Name = "Control", .Field = "Engineering", .Weight = 0.6},
  };
  return p;
}

class SetTopicOverride : public test_support::PinnedClock {};

TEST_F(SetTopicOverride, UpdateRenamesWithTrimmedTextsAndStoresTheEdit) {
  ExpertiseProfile p = openAlexProfile();
  ASSERT_TRUE(setTopicOverride(p, kRobotics, "update", "  Field Robotics ", " Mechanical "));
  const ExpertiseTopic& t = p.Topics[0];
  EXPECT_EQ(t.Name, "Field Robotics");
  EXPECT_EQ(t.Field, "Mechanical");
  EXPECT_EQ(t.OriginalName, "Robotics");
  EXPECT_TRUE(t.UserEdited);
  ASSERT_EQ(p.TopicOverrides.size(), 1u);
  const ExpertiseTopicOverride& o = p.TopicOverrides[0];
  EXPECT_EQ(o.Key, kRobotics);
  EXPECT_EQ(o.Source, "OpenAlex");
  EXPECT_EQ(o.OriginalName, "Robotics");
  EXPECT_EQ(o.UpdatedAt, kPinnedNowISO);
  EXPECT_EQ(p.UpdatedAt, kPinnedNowISO);
  EXPECT_EQ(p.Summary, "Field Robotics; Control");

  // A later update without a field keeps the field the topic shows now.
  ASSERT_TRUE(setTopicOverride(p, kRobotics, "update", "Robots", ""));
  EXPECT_EQ(p.Topics[0].Name, "Robots");
  EXPECT_EQ(p.Topics[0].Field, "Mechanical");
  EXPECT_EQ(p.TopicOverrides.size(), 1u);
}

TEST_F(SetTopicOverride, DeleteRestoreAndUpdateAlsoRestores) {
  ExpertiseProfile p = openAlexProfile();
  ASSERT_TRUE(setTopicOverride(p, kRobotics, "delete", "", ""));
  // A delete only marks the topic. It stays in Topics, where a restore finds it, but drops out of
  // the summary.
  EXPECT_TRUE(p.Topics[0].Deleted);
  EXPECT_EQ(p.Summary, "Control");
  ASSERT_TRUE(setTopicOverride(p, kRobotics, "restore", "", ""));
  EXPECT_FALSE(p.Topics[0].Deleted);
  ASSERT_TRUE(setTopicOverride(p, kRobotics, "delete", "", ""));
  // The name equals the provider's, so only the mark changes: an update alone brings a deleted
  // topic back.
  ASSERT_TRUE(setTopicOverride(p, kRobotics, "update", "Robotics", ""));
  EXPECT_FALSE(p.Topics[0].Deleted);
  EXPECT_EQ(p.TopicOverrides.size(), 1u);
}

TEST_F(SetTopicOverride, FailuresStoreNothing) {
  struct Case {
    const char* name;
    const char* key;
    const char* action;
    const char* topicName;
    const char* want;
  };
  // The rows pin the order of the checks. An unknown key is reported before an unknown action, so
  // openalex:T404 with rename gives the not found text, while rename on T1 gets as far as the
  // action check. A name of only blanks and tabs counts as missing.
  const Case cases[] = {
      {"UnknownKey", "openalex:T404", "update", "X", "expertise category not found"},
      {"UnknownKeyBeforeUnknownAction", "openalex:T404", "rename", "X",
       "expertise category not found"},
      {"BlankName", kRobotics, "update", " \t", "category name required"},
      {"UnknownAction", kRobotics, "rename", "X", "unsupported category action"},
      {"ActionComparedExactly", kRobotics, "Delete", "", "unsupported category action"},
  };
  for (const Case& c : cases) {
    ExpertiseProfile p = openAlexProfile();
    auto result = setTopicOverride(p, c.key, c.action, c.topicName, "");
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().text(), c.want) << c.name;
    EXPECT_TRUE(p.TopicOverrides.empty()) << c.name;
    EXPECT_EQ(p.Topics[0].Name, "Robotics") << c.name;
    EXPECT_EQ(p.UpdatedAt, "") << c.name;
    EXPECT_EQ(p.Topics[0].SourceKey, kRobotics) << c.name;  // the back-fill stays
  }
}

TEST_F(SetTopicOverride, ResetForgetsTheEditButTheTopicShowsItUntilReplaced) {
  ExpertiseProfile p = openAlexProfile();
  ASSERT_TRUE(setTopicOverride(p, kRobotics, "delete", "", ""));
  // A marker that is not the pinned time, so a stamp written by the reset would show.
  p.UpdatedAt = "before";
  ASSERT_TRUE(setTopicOverride(p, kRobotics, "reset", "", ""));
  EXPECT_TRUE(p.TopicOverrides.empty());
  EXPECT_TRUE(p.Topics[0].Deleted);  // still shown deleted
  EXPECT_EQ(p.UpdatedAt, "before");  // no time stamp

  // The next OpenAlex result brings the topic back as provided.
  ExpertiseProfile fresh;
  fresh.Topics = {{.ID = "T1", .Name = "Robotics", .Weight = 0.8}};
  ExpertiseProfile merged = mergeExpertiseProvider(p, fresh, "OpenAlex");
  EXPECT_FALSE(merged.Topics[0].Deleted);
}

// A reset of a category the person does not hold is refused as a delete of
// one is, so the route answers 400 rather than saving and asking for matching.
TEST_F(SetTopicOverride, ResetOfAnUnknownKeyIsRefusedAndChangesNothing) {
  ExpertiseProfile p = openAlexProfile();
  ASSERT_TRUE(setTopicOverride(p, kRobotics, "update", "Robots", ""));
  // Copied after an edit, so that a stored override is there to be lost if the refused reset
  // touched it.
  ExpertiseProfile before = p;
  Status reset = setTopicOverride(p, "openalex:T404", "reset", "", "");
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().text(), "expertise category not found");
  EXPECT_EQ(json::encodeJSON(p), json::encodeJSON(before));
}

TEST_F(SetTopicOverride, StoredEditWithoutItsTopicCanStillBeChanged) {
  ExpertiseProfile p = openAlexProfile();
  // The profile shows only T1 and T2, so the key for T9 can be found only among the stored
  // overrides.
  p.TopicOverrides = {{.Key = "openalex:T9", .Source = "OpenAlex", .Name = "Gone Topic"}};
  ASSERT_TRUE(setTopicOverride(p, "openalex:T9", "delete", "", ""));
  ASSERT_EQ(p.TopicOverrides.size(), 1u);
  EXPECT_TRUE(p.TopicOverrides[0].Deleted);
  // The delete passed an empty name, which leaves the stored one as it was.
  EXPECT_EQ(p.TopicOverrides[0].Name, "Gone Topic");

  // The topic returns with its provider and shows the edit.
  ExpertiseProfile fresh;
  fresh.Topics = {{.ID = "T9", .Name = "Provider Name", .Weight = 0.2}};
  // Provider and ID give the key openalex:T9 again, which meets the stored override.
  ExpertiseProfile merged = mergeExpertiseProvider(p, fresh, "OpenAlex");
  EXPECT_EQ(merged.Topics[0].Name, "Gone Topic");
  EXPECT_TRUE(merged.Topics[0].Deleted);
}

}  // namespace
}  // namespace orvanta
