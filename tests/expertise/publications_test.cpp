/*
 * Checks how publication records are recognised as the same work, merged across providers and
 * separated again. The key comes from the DOI or, without one, from the title, and merging folds
 * records whose keys agree. The merged list is ordered by year and then by citations, and it is
 * cut at 45 entries. The Source text ties the steps together: merging writes the provider names
 * into it, and taking a provider out edits that text or gives up the record.
 */
#include "expertise/publications.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta {
namespace {

// The prefixes keep DOI keys and title keys apart. The resolver address is removed whatever its
// case or scheme, and spaces left behind it go too. A title without letters or digits leaves the
// bare "title:", which identifies no work.
TEST(PublicationKey, NormalDoiElseNormalisedTitle) {
  struct Case {
    const char* name;
    PublicationEvidence publication;
    const char* want;
  };
  const Case cases[] = {
      {"SecureResolverRemoved",
       {.Title = "T", .DOI = " https://doi.org/10.1/ABC "},
       "doi:10.1/abc"},
      {"PlainResolverRemoved", {.DOI = "HTTP://DOI.ORG/ 10.1/x"}, "doi:10.1/x"},
      {"BareDoi", {.DOI = "10.1/X"}, "doi:10.1/x"},
      {"BlankDoiUsesTitle", {.Title = "Deep Nets: A Survey", .DOI = "  "}, "title:deepnetsasurvey"},
      {"NoLettersOrDigits", {.Title = "— ? —"}, "title:"},
  };
  for (const Case& c : cases) EXPECT_EQ(publicationKey(c.publication), c.want) << c.name;
}

TEST(MergePublicationEvidence, KeepsTheFortyFiveNewestMostCitedFirst) {
  std::vector<PublicationEvidence> incoming;
  for (int i = 0; i < 50; ++i) {
    // Years 1999..2023 twice over; the second of each year is more cited.
    incoming.push_back(
        {.Title = "Work " + std::to_string(i), .Year = 1999 + i % 25, .CitedByCount = i});
  }
  // The 50 titles differ, so nothing is folded and only the cut shortens the list. The years 2023
  // down to 2002 fill 44 places, and the last goes to Work 27, which beats Work 2 within 2001.
  auto merged = mergePublicationEvidence({}, incoming, "OpenAlex");
  ASSERT_EQ(merged.size(), 45u);
  EXPECT_EQ(merged[0].Title, "Work 49");   // 2023, 49 citations
  EXPECT_EQ(merged[1].Title, "Work 24");   // 2023, 24 citations
  EXPECT_EQ(merged[44].Title, "Work 27");  // 2001, the more cited of the two
  EXPECT_EQ(merged[44].Year, 2001);
  // The incoming records name no source, so this one comes from the provider argument.
  for (const auto& p : merged) EXPECT_EQ(p.Source, "OpenAlex");
}

// The titles differ, but both DOIs normalise to 10.5555/grid.1, so the records are one work. The
// stored ID, title, DOI and topics stay, the empty venue is filled, and the longer abstract wins.
TEST(MergePublicationEvidence, FoldsOneWorkReportedByBothProviders) {
  std::vector<PublicationEvidence> existing = {
      {.ID = "W1",
       .Title = "Grid Control",
       .Year = 2020,
       .DOI = "https://doi.org/10.5555/Grid.1",
       .CitedByCount = 40,
       .Abstract = "short",
       .TopicIDs = {"T1"},
       .Source = "OpenAlex"},
  };
  std::vector<PublicationEvidence> incoming = {
      {.Title = "Grid control (preprint)",
       .Year = 2021,
       .DOI = "10.5555/GRID.1",
       .Venue = "IEEE Grid",
       .CitedByCount = 12,
       .Abstract = "a longer abstract",
       .Source = "Crossref"},
      {.Title = "***", .Year = 2024},  // no DOI and no usable title
  };
  auto merged = mergePublicationEvidence(existing, incoming, "Crossref");
  // The "***" record has no usable key and is dropped, which leaves the folded work alone.
  ASSERT_EQ(merged.size(), 1u);
  const PublicationEvidence& p = merged[0];
  EXPECT_EQ(p.Source, "OpenAlex + Crossref");
  EXPECT_EQ(p.CitedByCount, 40);
  EXPECT_EQ(p.Year, 2021);
  EXPECT_EQ(p.Abstract, "a longer abstract");
  EXPECT_EQ(p.Venue, "IEEE Grid");
  EXPECT_EQ(p.ID, "W1");
  EXPECT_EQ(p.Title, "Grid Control");
  EXPECT_EQ(p.DOI, "https://doi.org/10.5555/Grid.1");
  EXPECT_EQ(p.TopicIDs, std::vector<std::string>{"T1"});
}

// "A" and "a!" share the key "title:a". The stored record has no source and takes plain
// "Crossref", without a joined label.
TEST(MergePublicationEvidence, SameProviderRepeatKeepsItsSourceAndTheFirstVenue) {
  auto merged = mergePublicationEvidence(
      {{.Title = "A", .Venue = "First", .Abstract = "longer one"}},
      {{.Title = "a!", .Venue = "Second", .Abstract = "short", .Source = "Crossref"}}, "Crossref");
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].Source, "Crossref");
  EXPECT_EQ(merged[0].Venue, "First");
  EXPECT_EQ(merged[0].Abstract, "longer one");
}

TEST(PublicationWithoutProvider, TakesOneProviderOut) {
  struct Case {
    const char* source;
    const char* provider;
    // False when no provider would be left, in which case the function returns no record and
    // wantSource is not read.
    bool kept;
    const char* wantSource;
  };
  const Case cases[] = {
      {"OpenAlex", "OpenAlex", false, ""},
      {"OpenAlex + Crossref", "openalex", true, "Crossref"},
      {"Crossref", "Crossref", false, ""},
      {"OpenAlex + Crossref", "Crossref", true, "OpenAlex"},
      {"Crossref", "OpenAlex", true, "Crossref"},
      {"Manual", "Manual", true, "Manual"},
      {"", "OpenAlex", true, ""},
  };
  for (const Case& c : cases) {
    auto out = publicationWithoutProvider({.Title = "T", .Source = c.source}, c.provider);
    ASSERT_EQ(out.has_value(), c.kept) << c.source << " without " << c.provider;
    if (out) {
      EXPECT_EQ(out->Source, c.wantSource) << c.source << " without " << c.provider;
    }
  }
  EXPECT_TRUE(publicationSourceHasProvider(" OPENALEX + crossref ", "Crossref"));
  // "Manual" is not a provider name, so even an equal word does not count. That is why the Manual
  // row above keeps its record.
  EXPECT_FALSE(publicationSourceHasProvider("Manual", "Manual"));
}

}  // namespace
}  // namespace orvanta
