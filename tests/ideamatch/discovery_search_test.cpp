#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <set>

#include "discovery_fixture.hpp"
#include "ideamatch/discovery_reader.hpp"
#include "ideamatch/discovery_runtime.hpp"
#include "ideamatch/discovery_signals.hpp"
#include "ideamatch/discovery_status.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using test_support::builderFeature;
using test_support::DiscoveryDamage;
using test_support::DiscoveryFolder;
using test_support::DiscoveryIndexLayout;
using test_support::twelveProjects;

std::vector<std::string> idsOf(const std::vector<discoverySearchResult>& results) {
  std::vector<std::string> ids;
  for (const auto& r : results) ids.push_back(r.Project.ID);
  return ids;
}

class DiscoverySearch : public DiscoveryFolder {
 protected:
  void SetUp() override {
    DiscoveryFolder::SetUp();
    DiscoveryIndexLayout layout = twelveProjects();
    // The fixture's terms must not share a feature.
    std::set<std::uint32_t> features;
    for (const char* term : {"quantum", "sensor", "coral", "glacier"}) {
      features.insert(builderFeature(term, layout.dimension));
    }
    ASSERT_EQ(features.size(), 4u);
  }

  std::vector<discoverySearchResult> search(const std::string& query, int limit = 0) {
    auto found = searchDiscoveryIndex(app, query, limit);
    EXPECT_TRUE(found.has_value()) << found.error().text();
    return found ? found->results : std::vector<discoverySearchResult>{};
  }
};

TEST_F(DiscoverySearch, RanksByScoreWithSimilarityAgainstTheFullMark) {
  build(twelveProjects());
  const auto results = search("Quantum");
  // p6's negative score is left out; equal scores go by ordinal.
  ASSERT_EQ(idsOf(results), (std::vector<std::string>{"p0", "p1", "p3", "p4", "p2", "p11"}));
  const std::int64_t similarity[] = {100, 100, 60, 60, 50, 1};
  const float cosine[] = {
      1.0f, 13763 / 32767.0f, 8192 / 32767.0f, 8192 / 32767.0f, 6881 / 32767.0f, 100 / 32767.0f};
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].Similarity, similarity[i]) << i;
    EXPECT_EQ(results[i].Cosine, cosine[i]) << i;
  }
  // The raw score travels as the float it is.
  EXPECT_EQ(json::encodeJSON(results[4]),
            R"({"project":{"id":"p2","awardId":"A-p2","title":"Title 2","program":"Sensors",)"
            R"("agency":"NIH","year":2020,"source":"NSF"},"similarity":50,"cosine":0.20999786})");
}

TEST_F(DiscoverySearch, TwoTermsAddTheirWeightedPostings) {
  build(twelveProjects());
  const auto results = search("sensor quantum");
  ASSERT_GE(results.size(), 2u);
  // Each term weighs 1/sqrt(2); p5 has sensor 20000, p0 quantum 32767, p8 sensor 10000.
  const float q = static_cast<float>(1 / std::sqrt(2.0));
  EXPECT_EQ(results[0].Project.ID, "p0");
  EXPECT_FLOAT_EQ(results[0].Cosine, q);
  EXPECT_EQ(results[1].Project.ID, "p5");
  EXPECT_EQ(results[1].Cosine, static_cast<float>(20000 * (1 / std::sqrt(2.0)) / 32767));
}

TEST_F(DiscoverySearch, LimitsAndTiesAtTheBoundary) {
  build(twelveProjects());
  EXPECT_EQ(search("quantum", 0).size(), 6u);
  EXPECT_EQ(idsOf(search("quantum", 2)), (std::vector<std::string>{"p0", "p1"}));
  // Kept three: p3 replaces p2's lower score; p4 only ties p3 and does not replace it.
  EXPECT_EQ(idsOf(search("quantum", 3)), (std::vector<std::string>{"p0", "p1", "p3"}));
}

TEST_F(DiscoverySearch, HeapKeepsAtMostItsCapacityOfTheBestScores) {
  discoveryScoreHeap heap(3);
  for (std::uint32_t i = 0; i < 200; ++i) heap.offer({i, static_cast<float>(i % 7)});
  const auto kept = heap.sortedDescending();
  ASSERT_EQ(kept.size(), 3u);
  // Scores 6 arrive at 6, 13, 20, ...: the first three stay.
  EXPECT_EQ(kept[0].ordinal, 6u);
  EXPECT_EQ(kept[1].ordinal, 13u);
  EXPECT_EQ(kept[2].ordinal, 20u);
}

// Both ways of summing a search's hits give the same scores, bit for bit and
// in the same order: each project's hits add up in the order they were read
// (here the order decides the sum: 1e8 + 1 rounds back to 1e8), and the
// projects come in the order they were first reached, which decides ties at
// the heap's boundary.
TEST(DiscoveryHits, DenseAndSparseSumsAgreeBitForBit) {
  const std::vector<discoveryHit> hits = {{7, 1e8f},  {2, 0.5f},  {7, 1.0f}, {9, 0.25f},
                                          {2, -0.5f}, {7, -1e8f}, {0, 3.0f}, {9, 0.25f}};
  const std::vector<std::pair<std::uint32_t, float>> expected = {
      {7, 0.0f}, {2, 0.0f}, {9, 0.5f}, {0, 3.0f}};
  for (const auto& summed : {sumHitsDensely(hits, 10), sumHitsSparsely(hits)}) {
    ASSERT_EQ(summed.size(), expected.size());
    for (std::size_t i = 0; i < summed.size(); ++i) {
      EXPECT_EQ(summed[i].ordinal, expected[i].first) << i;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(summed[i].score),
                std::bit_cast<std::uint32_t>(expected[i].second))
          << i;
    }
  }
}

// Of 200 projects, a query reaching two sums its hits sparsely and one
// reaching all of them densely; either ranks by score, and between equal
// scores keeps the project reached first.
TEST_F(DiscoverySearch, RareAndCommonQueriesRankByTheSameRules) {
  const bool auroraFirst = builderFeature("aurora", 1024) < builderFeature("basalt", 1024);
  const std::string readFirst = auroraFirst ? "aurora" : "basalt";
  const std::string readSecond = auroraFirst ? "basalt" : "aurora";
  DiscoveryIndexLayout layout;
  layout.blockSize = 64;
  for (int i = 0; i < 200; ++i) {
    std::map<std::string, std::int16_t> terms{{"common", static_cast<std::int16_t>(i + 1)}};
    if (i == 150) terms[readFirst] = 20000;
    if (i == 40) terms[readSecond] = 20000;
    layout.projects.push_back(
        {"m" + std::to_string(i), "T", "P", "NSF", {}, std::move(terms), {}, {}});
  }
  build(layout);
  const std::vector<std::string> features = {"common", "aurora", "basalt"};
  std::set<std::uint32_t> distinct;
  for (const auto& f : features) distinct.insert(builderFeature(f, layout.dimension));
  ASSERT_EQ(distinct.size(), 3u);

  const auto rare = search("aurora basalt", 1);
  ASSERT_EQ(idsOf(rare), std::vector<std::string>{"m150"});
  EXPECT_FLOAT_EQ(rare[0].Cosine, 20000 / std::sqrt(2.0f) / 32767);
  // Both kept, equal scores show by ordinal.
  EXPECT_EQ(idsOf(search("aurora basalt")), (std::vector<std::string>{"m40", "m150"}));

  const auto common = search("common", 3);
  EXPECT_EQ(idsOf(common), (std::vector<std::string>{"m199", "m198", "m197"}));
  EXPECT_EQ(common[0].Cosine, static_cast<float>(200 / 32767.0));
}

TEST_F(DiscoverySearch, QueryWithoutUsableTerms) {
  build(twelveProjects());
  auto found = searchDiscoveryIndex(app, "the AI of 2024 in our research", 10);
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error().text(), "the idea contains no usable search terms");
}

TEST_F(DiscoverySearch, ReopensWhenTheManifestChanges) {
  build(twelveProjects());
  EXPECT_EQ(search("glacier").size(), 2u);
  DiscoveryIndexLayout next;
  next.blockSize = 2;
  next.projects.push_back({"new", "New", "Polar", "NSF", {}, {{"glacier", 5000}}, {}, {}});
  build(next);
  const fs::path manifest = indexDir() / "manifest.json";
  fs::last_write_time(manifest, fs::last_write_time(manifest) + std::chrono::seconds(10));
  const auto results = search("glacier");
  ASSERT_EQ(idsOf(results), std::vector<std::string>{"new"});
  auto found = searchDiscoveryIndex(app, "glacier", 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->manifest.ProjectCount, 1u);

  // A failed reopening forgets the reader; a sound index is found again.
  test_support::writeFile(manifest, "{");
  EXPECT_FALSE(searchDiscoveryIndex(app, "glacier", 0).has_value());
  build(twelveProjects());
  EXPECT_EQ(search("glacier").size(), 2u);
}

TEST_F(DiscoverySearch, DamagedIndexGivesAnErrorNeverACrash) {
  struct Case {
    DiscoveryDamage damage;
    std::string error;
  } cases[] = {
      {DiscoveryDamage::BadFeaturesMagic, "invalid features.bin magic"},
      {DiscoveryDamage::FeaturesHeaderMismatch, "features.bin header mismatch"},
      {DiscoveryDamage::BadBlocksMagic, "invalid blocks.idx magic"},
      {DiscoveryDamage::BlocksHeaderMismatch, "blocks.idx header mismatch"},
      {DiscoveryDamage::QueryModelMismatch, "discovery query model is incompatible with the index"},
      {DiscoveryDamage::TruncatedWeight, "truncated posting weight"},
      {DiscoveryDamage::VarintOverflow, "corrupt posting list"},
      {DiscoveryDamage::OrdinalOutOfRange, "posting project ordinal out of range"},
      {DiscoveryDamage::HugeFeatureLength, "corrupt posting list"},
      {DiscoveryDamage::CountExceedsLength, "corrupt posting list"},
      {DiscoveryDamage::QueryModelInflatesPastCap, "read query model: more than 67108864 bytes"},
  };
  for (const auto& c : cases) {
    fs::remove_all(indexDir());
    DiscoveryIndexLayout layout = twelveProjects();
    layout.damage = c.damage;
    build(layout);
    ASSERT_TRUE(getDiscoveryIndexStatus(app).Ready) << c.error;
    auto found = searchDiscoveryIndex(app, "quantum", 0);
    ASSERT_FALSE(found.has_value()) << c.error;
    EXPECT_EQ(found.error().text(), c.error);
  }
}

std::string refusedAtOpen(const std::string& reason) {
  return "discovery index is incomplete or incompatible: " + reason;
}

std::string refusedInTheStatus(const std::string& reason) {
  return "The discovery index is incomplete or incompatible: " + reason +
         ". Rebuild it with ORVANTA Discovery Index Builder.";
}

using BlockEdit = std::function<void(std::uint32_t, test_support::DiscoveryTestBlockEntry&)>;

BlockEdit editBlock(std::uint32_t block,
                    std::function<void(test_support::DiscoveryTestBlockEntry&)> edit) {
  return [block, edit](std::uint32_t b, test_support::DiscoveryTestBlockEntry& e) {
    if (b == block) edit(e);
  };
}

// The manifest's count bounds every ordinal and a block entry's count is two
// bytes anyone can write: counts that do not add up, or blocks that are not
// where the projects file has room for them, are refused without reading a
// block. The twelve projects lie in blocks of 5, 5 and 2.
TEST_F(DiscoverySearch, CountsThatDoNotAddUpAreRefusedAtOpenAndInTheStatus) {
  using Entry = test_support::DiscoveryTestBlockEntry;
  struct Case {
    const char* name;
    std::function<void(DiscoveryIndexLayout&)> change;
    std::string reason;
  } cases[] = {
      {"the manifest counts what no block lists", [](auto& l) { l.projectCount = 300000000; },
       "the manifest counts 300,000,000 projects but the metadata blocks list 12"},
      {"every 32-bit ordinal", [](auto& l) { l.projectCount = std::uint64_t{1} << 32; },
       "the manifest counts 4,294,967,296 projects but the metadata blocks list 12"},
      {"more than the blocks could list",
       [](auto& l) { l.damage = DiscoveryDamage::ProjectCountExceedsBlocks; },
       "the manifest counts 16 projects but the metadata blocks list 12"},
      {"every block lists one more than it holds",
       [](auto& l) { l.damage = DiscoveryDamage::BlockCountMismatch; },
       "the manifest counts 12 projects but the metadata blocks list 15"},
      {"the right sum from a short first block",
       [](auto& l) {
         l.editBlock = [](std::uint32_t b, Entry& e) { e.count = b == 0 ? 4 : b == 2 ? 3 : 5; };
       },
       "metadata block 0 lists 4 projects, not 5"},
      {"a block past the end of the projects file",
       [](auto& l) { l.editBlock = editBlock(2, [](Entry& e) { e.offset += 1000; }); },
       "metadata block 2 lies outside the projects file"},
      {"two entries on the bytes of one block",
       [](auto& l) {
         l.editBlock = [first = Entry{}](std::uint32_t b, Entry& e) mutable {
           if (b == 0) first = e;
           if (b == 1) e = {first.offset, first.length, e.count};
         };
       },
       "metadata blocks 0 and 1 overlap in the projects file"},
  };
  for (const Case& c : cases) {
    fs::remove_all(indexDir());
    DiscoveryIndexLayout layout = twelveProjects();
    c.change(layout);
    build(layout);
    const discoveryIndexStatus status = getDiscoveryIndexStatus(app);
    EXPECT_EQ(status.Status, "invalid") << c.name;
    EXPECT_EQ(status.Message, refusedInTheStatus(c.reason)) << c.name;
    auto found = searchDiscoveryIndex(app, "quantum", 0);
    ASSERT_FALSE(found.has_value()) << c.name;
    EXPECT_EQ(found.error().text(), refusedAtOpen(c.reason)) << c.name;
  }
}

// What a block holds is only known once it is inflated, which the status and
// the open never do: the search that reaches the block fails with its error.
// The query reaches every block.
TEST_F(DiscoverySearch, ABlockNotHoldingWhatItListsFailsTheSearchThatReachesIt) {
  using Entry = test_support::DiscoveryTestBlockEntry;
  struct Case {
    const char* name;
    std::function<void(DiscoveryIndexLayout&)> change;
    std::string error;
  } cases[] = {
      {"the last block lists more than it holds",
       [](auto& l) {
         l.projectCount = 15;
         l.editBlock = editBlock(2, [](Entry& e) { e.count = 5; });
       },
       "metadata block count mismatch"},
      {"the last block lists fewer than it holds",
       [](auto& l) {
         l.projectCount = 11;
         l.projects[11].terms.clear();  // no posting names the project left out
         l.editBlock = editBlock(2, [](Entry& e) { e.count = 1; });
       },
       "metadata block count mismatch"},
      {"a block cut short",
       [](auto& l) { l.editBlock = editBlock(1, [](Entry& e) { --e.length; }); },
       "inflate metadata block: unexpected end of data"},
      {"a block that is no JSON array",
       [](auto& l) { l.projects[10].metadataJSON = R"({"id":"p10"}])"; },
       "decode metadata block: decode JSON: The JSON document has an improper structure: missing "
       "or superfluous commas, braces, missing keys, etc."},
      {"a block inflating past the cap",
       [](auto& l) { l.damage = DiscoveryDamage::BlockInflatesPastCap; },
       "inflate metadata block: more than 67108864 bytes"},
  };
  for (const Case& c : cases) {
    fs::remove_all(indexDir());
    DiscoveryIndexLayout layout = twelveProjects();
    c.change(layout);
    build(layout);
    EXPECT_TRUE(getDiscoveryIndexStatus(app).Ready) << c.name;
    auto found = searchDiscoveryIndex(app, "quantum sensor glacier", 0);
    ASSERT_FALSE(found.has_value()) << c.name;
    EXPECT_EQ(found.error().text(), c.error) << c.name;
  }
}

TEST_F(DiscoverySearch, BlockSizesBeyondSixteenBitCountsAreRefused) {
  for (auto change : {+[](DiscoveryIndexLayout& l) {
                        l.blockSize = 1u << 27;
                        l.projectCount = 1u << 28;
                      },
                      +[](DiscoveryIndexLayout& l) { l.blockSize = 65536; }}) {
    fs::remove_all(indexDir());
    DiscoveryIndexLayout layout = twelveProjects();
    change(layout);
    build(layout);
    EXPECT_FALSE(getDiscoveryIndexStatus(app).Ready);
    auto found = searchDiscoveryIndex(app, "quantum", 0);
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().text(), "discovery index is not ready or uses an incompatible schema");
  }
  // The largest block size is a sound one.
  fs::remove_all(indexDir());
  DiscoveryIndexLayout layout = twelveProjects();
  layout.blockSize = 65535;
  build(layout);
  EXPECT_EQ(idsOf(search("quantum")),
            (std::vector<std::string>{"p0", "p1", "p3", "p4", "p2", "p11"}));
}

#if !defined(ORVANTA_SANITIZED)
// This process's address space, in bytes.
std::uint64_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The fuzzed index in small: entries of 16 bytes each claiming 65,535
// projects and a manifest counting them all, half a billion projects whose
// score array alone would take 2 GiB. With the address space capped at 1 GiB
// more than in use, the answer is the refusal, not a failed allocation.
TEST_F(DiscoverySearch, ClaimedProjectsAreNeverAllocatedFor) {
  const std::uint32_t entries = 8192;
  DiscoveryIndexLayout layout = twelveProjects();
  layout.blockSize = 65535;
  layout.projectCount = std::uint64_t{entries} * 65535;
  layout.bytesOf["blocks"] = 0;
  build(layout);
  std::string blocks(std::string_view("ORVBLK1\0\1\0\0\0\xff\xff\0\0", 16));
  for (int shift = 0; shift < 32; shift += 8) blocks.push_back(static_cast<char>(entries >> shift));
  blocks.append(4, '\0');
  for (std::uint32_t i = 0; i < entries; ++i) {
    blocks.append(8, '\0');                                        // offset
    blocks.append(std::string_view("\x01\0\0\0\xff\xff\0\0", 8));  // length 1, 65535 projects
  }
  test_support::writeFile(indexDir() / "blocks.idx", blocks);

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
  rlimit capped = before;
  capped.rlim_cur = addressSpaceInUse() + (std::uint64_t{1} << 30);
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &capped), 0);
  const discoveryIndexStatus status = getDiscoveryIndexStatus(app);
  auto found = searchDiscoveryIndex(app, "quantum", 0);
  ::setrlimit(RLIMIT_AS, &before);
  const std::string reason = "metadata blocks 0 and 1 overlap in the projects file";
  EXPECT_EQ(status.Message, refusedInTheStatus(reason));
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error().text(), refusedAtOpen(reason));
}
#endif

TEST_F(DiscoverySearch, ProjectOrdinalsOutsideTheBlocks) {
  build(twelveProjects());
  auto reader = openDiscoveryReader(indexDir());
  ASSERT_TRUE(reader) << reader.error().text();
  EXPECT_EQ((*reader)->project(11)->ID, "p11");
  EXPECT_EQ((*reader)->project(15).error().text(), "project ordinal outside metadata blocks");
  EXPECT_EQ((*reader)->project(12).error().text(), "project offset outside metadata block");
  (*reader)->Close();
}

discoverySearchResult result(std::string id, std::int64_t similarity, std::string program,
                             std::string agency, std::vector<std::string> refs = {}) {
  discoverySearchResult r;
  r.Project.ID = std::move(id);
  r.Project.Program = std::move(program);
  r.Project.Agency = std::move(agency);
  for (auto& label : refs) r.Project.ProgramRefs.push_back({"", std::move(label), "", "", ""});
  r.Similarity = similarity;
  return r;
}

TEST(DiscoverySignals, AggregatesProgrammesPerAgency) {
  const std::vector<discoverySearchResult> results = {
      result("a", 90, "Quantum Leap", "NSF", {"quantum leap ", "CAREER"}),
      result("b", 90, " Sensors", "NSF"),
      result("c", 90, "Sensors", "NIH"),
      result("d", 71, "", "NSF", {"Sensors", "Quantum Leap"}),
      result("e", 95, "Sensors", "nsf"),
  };
  const auto signals = discoveryProgramSignals(results);
  ASSERT_EQ(signals.size(), 4u);
  auto expect = [&](std::size_t i, const char* program, const char* agency, int projects,
                    int strongest, int average, const char* rep) {
    EXPECT_EQ(signals[i].Program, program) << i;
    EXPECT_EQ(signals[i].Agency, agency) << i;
    EXPECT_EQ(signals[i].Projects, projects) << i;
    EXPECT_EQ(signals[i].Strongest, strongest) << i;
    EXPECT_EQ(signals[i].Average, average) << i;
    EXPECT_EQ(signals[i].RepresentativeID, rep) << i;
  };
  // "nsf|sensors": b, d, e, first seen as b's trimmed label; e is strictly stronger.
  expect(0, "Sensors", "NSF", 3, 95, 85, "e");
  // "quantum leap" counts once for a; 90 and 71 average 80.5, rounded up.
  expect(1, "Quantum Leap", "NSF", 2, 90, 81, "a");
  expect(2, "CAREER", "NSF", 1, 90, 90, "a");
  expect(3, "Sensors", "NIH", 1, 90, 90, "c");
}

TEST(DiscoverySignals, KeepsTwelveAndEqualBestGoesToTheEarliest) {
  std::vector<discoverySearchResult> results;
  for (int i = 0; i < 15; ++i) {
    results.push_back(result("r" + std::to_string(i), 50, "P" + std::to_string(i % 13), "NSF"));
  }
  const auto signals = discoveryProgramSignals(results);
  ASSERT_EQ(signals.size(), 12u);
  EXPECT_EQ(signals[0].Program, "P0");  // r0 and r13
  EXPECT_EQ(signals[0].RepresentativeID, "r0");
  EXPECT_EQ(signals[1].Program, "P1");
  EXPECT_EQ(signals[2].Program, "P10");  // then by byte order
  EXPECT_EQ(signals[11].Program, "P8");
}

}  // namespace
}  // namespace orvanta
