/*
 * Pins how topics get a provider name and a stable key, and how that key carries user edits and
 * feeds the views built on topics. A provider's text is first normalised, and the result becomes
 * the prefix of the key and the topic's source. Overrides find their topic by that key, so they
 * must be applied after the keys are filled in. The views then leave out deleted or blank topics
 * without touching the stored list, and the scoring view also merges topics that agree in
 * normalised name and field.
 */
#include "expertise/profile_topics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta {
namespace {

std::vector<std::string> namesOf(const std::vector<ExpertiseTopic>& topics) {
  std::vector<std::string> names;
  for (const auto& t : topics) names.push_back(t.Name);
  return names;
}

TEST(NormalizeProviderName, NamesTheTwoProvidersElseKeepsTheText) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Matching ignores case and surrounding text, and OpenAlex wins when both names occur, in either
  // order. Blank text, including a no-break space, becomes "Unknown". Any other text is trimmed
  // but keeps its case.
  const Case cases[] = {
      {"openalex", "OpenAlex"},
      {"  OPENALEX api ", "OpenAlex"},
      {"OpenAlex + Crossref", "OpenAlex"},
      {"Crossref + OpenAlex", "OpenAlex"},
      {"CrossRef", "Crossref"},
      {"crossref scholarly evidence", "Crossref"},
      {"", "Unknown"},
      {" \t\u00a0", "Unknown"},
      {"  User Added ", "User Added"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeProviderName(c.text), c.want) << c.text;
}

TEST(TopicStableKey, UsesTheTrimmedIdElseTheNormalisedNameFieldAndSubfield) {
  struct Case {
    const char* name;
    const char* provider;
    ExpertiseTopic topic;
    const char* want;
  };
  // An ID is trimmed and keeps its case. Otherwise name, field and subfield are joined in that
  // order, in lower case, without blanks or punctuation; letters outside ASCII stay, so "Ünits-X"
  // gives "ünitsx". Changing this form would detach stored overrides from their topics.
  const Case cases[] = {
      {"IdTrimmedCaseKept", "OpenAlex", {.ID = " T10017 ", .Name = "Anything"}, "openalex:T10017"},
      {"NoIdNameFieldSubfield",
       "Crossref",
       {.Name = "Machine Learning", .Field = "Computer Science"},
       "crossref:machinelearningcomputerscience"},
      {"SubfieldLast",
       "Crossref",
       {.Name = "Sensors", .Subfield = "Optics", .Field = "Physics"},
       "crossref:sensorsphysicsoptics"},
      {"BlankIdFallsBackToName", "openalex", {.ID = "  ", .Name = "Ünits-X"}, "openalex:ünitsx"},
      {"OtherProviderLowerCased", " User Added ", {.Name = "A"}, "user added:a"},
  };
  for (const Case& c : cases) EXPECT_EQ(topicStableKey(c.provider, c.topic), c.want) << c.name;
}

TEST(EnsureTopicMetadata, FillsOnlyWhatIsMissing) {
  ExpertiseTopic bare = ensureTopicMetadata({.ID = "T5", .Name = "Robotics"}, "openalex api");
  EXPECT_EQ(bare.Source, "OpenAlex");
  EXPECT_EQ(bare.OriginalName, "Robotics");
  EXPECT_EQ(bare.SourceKey, "openalex:T5");
  EXPECT_EQ(bare.ID, "T5");

  // The topic arrives with a source, key and original name of its own, so the provider argument
  // changes nothing. Rebuilding the key from "Renamed" would lose the link to edits stored under
  // the old one.
  ExpertiseTopic kept = ensureTopicMetadata(
      {.Name = "Renamed", .Source = "Crossref", .SourceKey = "crossref:old", .OriginalName = "Old"},
      "OpenAlex");
  EXPECT_EQ(kept.Source, "Crossref");
  EXPECT_EQ(kept.SourceKey, "crossref:old");
  EXPECT_EQ(kept.OriginalName, "Old");

  // An "Unknown" source is replaced only by a provider that names something.
  EXPECT_EQ(ensureTopicMetadata({.Name = "A", .Source = "Unknown"}, "Crossref").Source, "Crossref");
  // A blank provider normalises to "Unknown" as well, so it brings no better name, but a key is
  // still built.
  ExpertiseTopic unknown = ensureTopicMetadata({.Name = "A", .Source = "Unknown"}, "  ");
  EXPECT_EQ(unknown.Source, "Unknown");
  EXPECT_EQ(unknown.SourceKey, "unknown:a");
}

TEST(ApplyExpertiseTopicOverrides, LaterOverrideOfAKeyWinsAndDeletedTakesItsValue) {
  ExpertiseProfile p;
  p.Topics = {
      {.Name = "Old", .Field = "F", .Source = "OpenAlex", .SourceKey = "k1", .Deleted = true},
      {.Name = "Other",
       .Source = "OpenAlex",
       .SourceKey = "k2",
       .UserEdited = true,
       .Deleted = true},
      {.Name = "Keyless", .Source = "OpenAlex"},
  };
  // The last override for k1 is used alone, not combined with the first: its Deleted value of
  // false even restores a topic stored as deleted. The override with an empty key is skipped and
  // does not attach to the topic that has no key.
  p.TopicOverrides = {
      {.Key = "k1", .Name = "First", .Deleted = true},
      {.Key = "", .Name = "Ignored"},
      {.Key = "k1", .Source = "Crossref", .Name = " Second ", .Deleted = false},
  };
  applyExpertiseTopicOverrides(p);
  EXPECT_EQ(p.Topics[0].Name, " Second ");  // as stored, not trimmed
  EXPECT_EQ(p.Topics[0].Field, "F");        // an empty override field leaves it
  EXPECT_EQ(p.Topics[0].Source, "Crossref");
  EXPECT_TRUE(p.Topics[0].UserEdited);
  EXPECT_FALSE(p.Topics[0].Deleted);
  // Topics without an override keep their marks.
  EXPECT_TRUE(p.Topics[1].UserEdited);
  EXPECT_TRUE(p.Topics[1].Deleted);
  EXPECT_EQ(p.Topics[2].Name, "Keyless");
}

TEST(TopicViews, DeletedAndBlankNamedTopicsAreLeftOutButStayStored) {
  // The two unwanted topics weigh more than the kept one, so a selection by weight alone would
  // fail here.
  List<ExpertiseTopic> topics = {
      {.Name = "Kept", .Weight = 0.4, .Source = "OpenAlex"},
      {.Name = "Gone", .Weight = 0.9, .Source = "OpenAlex", .Deleted = true},
      {.Name = " \t", .Weight = 0.9, .Source = "OpenAlex"},
  };
  EXPECT_EQ(namesOf(activeExpertiseTopics(topics)), std::vector<std::string>{"Kept"});
  EXPECT_EQ(namesOf(scoringExpertiseTopics(topics)), std::vector<std::string>{"Kept"});
  EXPECT_EQ(topics.size(), 3u);
}

TEST(ScoringExpertiseTopics, OneTopicPerNameAndFieldRaisedAcrossProviders) {
  struct Case {
    const char* name;
    const char* secondSource;
    double want;
  };
  // The names and fields differ in case and punctuation but normalise to the same group. The
  // heavier topic, 0.95, represents it. A second provider raises that weight, which the cap holds
  // at 1; a second topic from the same provider raises nothing.
  const Case cases[] = {
      {"TwoProvidersRaisedAndCapped", "Crossref", 1.0},
      {"OneProviderUnchanged", "OpenAlex", 0.95},
  };
  for (const Case& c : cases) {
    List<ExpertiseTopic> topics = {
        {.ID = "T1",
         .Name = "Machine Learning",
         .Field = "Computer Science",
         .Weight = 0.5,
         .Source = "OpenAlex"},
        {.Name = "machine-learning ",
         .Field = "COMPUTER science!",
         .Weight = 0.95,
         .Source = c.secondSource,
         .SourceKey = "second"},
    };
    auto view = scoringExpertiseTopics(topics);
    ASSERT_EQ(view.size(), 1u) << c.name;
    EXPECT_EQ(view[0].SourceKey, "second") << c.name;
    EXPECT_EQ(view[0].Source, c.secondSource) << c.name;
    EXPECT_DOUBLE_EQ(view[0].Weight, c.want) << c.name;
  }
}

TEST(ScoringExpertiseTopics, GroupsKeepFirstSeenOrderAndTheFirstOnEqualWeights) {
  // Groups follow first appearance, not weight: Alpha at 0.3 comes before Beta at 0.6. Of a1 and
  // a2 with equal weights the first stays, and coming from one provider they get no raise. a3 is
  // from Crossref, but its field sets it apart, so it does not raise Alpha either.
  List<ExpertiseTopic> topics = {
      {.ID = "a1", .Name = "Alpha", .Weight = 0.3, .Source = "OpenAlex"},
      {.ID = "b1", .Name = "Beta", .Weight = 0.6, .Source = "OpenAlex"},
      {.ID = "a2", .Name = "ALPHA", .Weight = 0.3, .Source = "OpenAlex"},
      {.ID = "p", .Name = "+++", .Weight = 0.9, .Source = "OpenAlex"},  // no letters: dropped
      {.ID = "a3", .Name = "Alpha", .Field = "Other", .Weight = 0.2, .Source = "Crossref"},
  };
  auto view = scoringExpertiseTopics(topics);
  ASSERT_EQ(view.size(), 3u);
  EXPECT_EQ(view[0].ID, "a1");
  EXPECT_DOUBLE_EQ(view[0].Weight, 0.3);
  EXPECT_EQ(view[1].ID, "b1");
  EXPECT_EQ(view[2].ID, "a3");  // another field is another group
  EXPECT_DOUBLE_EQ(view[2].Weight, 0.2);
}

}  // namespace
}  // namespace orvanta
