/*
 * Opens a discovery index and answers free-text searches from it. openDiscoveryReader loads the
 * manifest first, since the model, tables and files are checked against it, and hands out a reader
 * once all of them agree. A search then turns the query into weighted features, reads their
 * posting lists into hits, sums the hits per project, and passes the positive sums through a
 * bounded heap. Metadata is fetched for the projects that survive the heap, through a block cache
 * that later calls share.
 */
#include "ideamatch/discovery_reader.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ideamatch/discovery_counts.hpp"
#include "ideamatch/discovery_status.hpp"
#include "ideamatch/discovery_tokens.hpp"
#include "json/decode.hpp"

namespace orvanta {
namespace fs = std::filesystem;

namespace {

// Caps what sumHitsDensely reserves up front; the vector still grows past it when more projects
// are reached.
constexpr std::size_t kCandidateReserve = 65536;
constexpr int kDefaultResults = 50;

// Heap order: the item to give up first sits on top, the lowest score and,
// among equal scores, the highest ordinal, so that ties resolve the same way
// on every run.
bool evictsBefore(const discoveryScoreHeap::Item& a, const discoveryScoreHeap::Item& b) {
  // The standard heap functions put the item that sorts last on top, so ordering by higher score
  // leaves the lowest there. Of ordinals 7 and 9 with equal scores, 9 sorts last and goes first.
  if (a.score != b.score) return a.score > b.score;
  return a.ordinal < b.ordinal;
}

// Resolves a manifest key to a path. An absent key and a path that discoveryFilePath does not
// accept give the same error.
Result<fs::path> indexFile(const fs::path& indexDir, const discoveryManifest& m,
                           const std::string& key) {
  const auto it = m.Files.find(key);
  const auto path =
      it == m.Files.end() ? std::nullopt : discoveryFilePath(indexDir, it->second.Path);
  if (!path) return fail("discovery index manifest is missing " + key);
  return *path;
}

// Ties the model to the manifest's dimension, which also sizes the features table. Dimension is
// known to be positive before the cast, so a negative number cannot turn into a huge unsigned one.
bool modelFits(const discoveryQueryModel& model, const discoveryManifest& m) {
  return model.SchemaVersion == "1" && model.Dimension > 0 && model.Dimension == m.Dimension &&
         static_cast<std::uint64_t>(model.Dimension) == model.Idf.size();
}

// Summing into one score per project costs about 4 bytes for every project
// in the index, however few the query reaches. It is done only while the
// index has at most this many projects per hit (a hit being at least 3 bytes
// of postings read and 8 bytes held), so that what a search allocates follows
// what it read, never a count the manifest claims: about 90 bytes per byte of
// postings at most. With fewer hits than that, sorting them costs less than
// clearing and walking a score for every project.
constexpr std::uint64_t kDenseProjectsPerHit = 64;

}  // namespace

std::vector<discoveryScoreHeap::Item> sumHitsDensely(const std::vector<discoveryHit>& hits,
                                                     std::uint64_t projectCount) {
  // Ordinals index this array unchecked, so each must be below projectCount; hitsOf passes that
  // bound to the posting decoder.
  std::vector<float> scores(projectCount, 0.0f);
  // A score of 0 does not mean unreached, since contributions can be zero or cancel out, so
  // reached projects are marked separately.
  std::vector<bool> seen(projectCount, false);
  std::vector<std::uint32_t> firstSeen;
  firstSeen.reserve(std::min(hits.size(), kCandidateReserve));
  for (const discoveryHit& hit : hits) {
    scores[hit.ordinal] += hit.contribution;
    if (!seen[hit.ordinal]) {
      seen[hit.ordinal] = true;
      firstSeen.push_back(hit.ordinal);
    }
  }
  std::vector<discoveryScoreHeap::Item> summed;
  summed.reserve(firstSeen.size());
  for (const std::uint32_t ordinal : firstSeen) summed.push_back({ordinal, scores[ordinal]});
  return summed;
}

// For hits on ordinals 5, 2, 5 the sorted positions are 1, 0, 2. The runs are then 2 (first hit 1)
// and 5 (first hit 0), and the last sort returns 5 before 2.
std::vector<discoveryScoreHeap::Item> sumHitsSparsely(const std::vector<discoveryHit>& hits) {
  // Hit positions by ordinal, each ordinal's in the order its hits were read.
  std::vector<std::size_t> byOrdinal(hits.size());
  std::iota(byOrdinal.begin(), byOrdinal.end(), std::size_t{0});
  // The sort must be stable: float addition depends on order, and reordering one project's hits
  // could change its sum in the last bits.
  std::stable_sort(byOrdinal.begin(), byOrdinal.end(),
                   [&](std::size_t a, std::size_t b) { return hits[a].ordinal < hits[b].ordinal; });
  struct Run {
    std::size_t firstHit;
    discoveryScoreHeap::Item summed;
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < byOrdinal.size();) {
    const std::uint32_t ordinal = hits[byOrdinal[i]].ordinal;
    Run run{byOrdinal[i], {ordinal, 0.0f}};
    // This loop advances the outer index. It takes at least one hit, because the run's ordinal
    // came from the current position, so the outer loop always moves on.
    for (; i < byOrdinal.size() && hits[byOrdinal[i]].ordinal == ordinal; ++i) {
      run.summed.score += hits[byOrdinal[i]].contribution;
    }
    runs.push_back(run);
  }
  // The heap keeps the first of equal scores it is offered, so projects are
  // offered in the order they were first reached, as the dense sum does.
  std::sort(runs.begin(), runs.end(),
            [](const Run& a, const Run& b) { return a.firstHit < b.firstHit; });
  std::vector<discoveryScoreHeap::Item> summed;
  summed.reserve(runs.size());
  for (const Run& run : runs) summed.push_back(run.summed);
  return summed;
}

void discoveryScoreHeap::offer(Item item) {
  if (items_.size() < capacity_) {
    items_.push_back(item);
    std::push_heap(items_.begin(), items_.end(), evictsBefore);
    return;
  }
  // The heap can be empty here when the capacity is 0, and front() would then be invalid. The
  // negated test also turns away a NaN score.
  if (items_.empty() || !(item.score > items_.front().score)) return;
  // pop_heap moves the lowest item to the back, where it is overwritten before push_heap restores
  // the order, so the size stays at capacity.
  std::pop_heap(items_.begin(), items_.end(), evictsBefore);
  items_.back() = item;
  std::push_heap(items_.begin(), items_.end(), evictsBefore);
}

std::vector<discoveryScoreHeap::Item> discoveryScoreHeap::sortedDescending() const {
  std::vector<Item> sorted = items_;
  // Sorting a copy leaves the heap usable. Under evictsBefore, ascending order means highest score
  // first.
  std::sort(sorted.begin(), sorted.end(), evictsBefore);
  return sorted;
}

std::int64_t discoverySimilarity(float score) {
  // Written as a negation so that NaN also gives 0 and never reaches the integer cast.
  if (!(score > 0)) return 0;
  // A score of 0.1 gives 0.1 / 0.42 = 0.238, then 23.8 + 0.5, floored to 24. Capping the share at
  // 1 keeps the result at 100 or below.
  const double share = std::min(1.0, static_cast<double>(score) / kDiscoveryFullSimilarity);
  return static_cast<std::int64_t>(std::floor(share * 100 + 0.5));
}

Result<std::unique_ptr<discoveryReader>> openDiscoveryReader(const fs::path& indexDir) {
  auto manifest = readDiscoveryManifest(indexDir);
  if (!manifest) return fail(manifest.error());
  // project() later divides ordinals by this block size, so it is checked before anything else is
  // loaded.
  if (!discoveryManifestIsReady(*manifest) ||
      !discoveryBlockSizeFits(manifest->MetadataBlockSize)) {
    return fail("discovery index is not ready or uses an incompatible schema");
  }
  auto r = std::make_unique<discoveryReader>();
  r->indexDir_ = indexDir;
  r->manifest_ = std::move(*manifest);
  // Refers to the reader's own copy, because the local manifest has just been moved from.
  const discoveryManifest& m = r->manifest_;

  auto modelPath = indexFile(indexDir, m, "queryModel");
  if (!modelPath) return fail(modelPath.error());
  auto model = readDiscoveryQueryModel(*modelPath);
  if (!model) return fail(model.error());
  if (!modelFits(*model, m)) return fail("discovery query model is incompatible with the index");
  r->model_ = std::move(*model);

  auto featuresPath = indexFile(indexDir, m, "features");
  if (!featuresPath) return fail(featuresPath.error());
  // The cast relies on modelFits having shown that Dimension is positive.
  auto features = readDiscoveryFeatures(*featuresPath, static_cast<std::uint64_t>(m.Dimension));
  if (!features) return fail(features.error());
  r->features_ = std::move(*features);

  auto blocksPath = indexFile(indexDir, m, "blocks");
  if (!blocksPath) return fail(blocksPath.error());
  auto blocks = readDiscoveryBlocks(*blocksPath, static_cast<std::uint64_t>(m.MetadataBlockSize));
  if (!blocks) return fail(blocks.error());
  r->blocks_ = std::move(*blocks);
  // These two files are not loaded but stay open, since searches read ranges from them.
  for (auto [key, file] : {std::pair{"postings", &r->postings_}, {"projects", &r->projects_}}) {
    auto path = indexFile(indexDir, m, key);
    if (!path) return fail(path.error());
    auto opened = discoveryFile::open(*path);
    if (!opened) return fail(opened.error());
    *file = std::move(*opened);
  }
  // This check comes last because it needs both the block table and the size of the opened
  // projects file.
  if (auto mismatch = discoveryCountsMismatch(m, r->blocks_, r->projects_.size())) {
    return fail("discovery index is incomplete or incompatible: " + *mismatch);
  }
  return r;
}

Result<std::vector<discoveryHit>> discoveryReader::hitsOf(std::string_view query) {
  const discoveryVector vec = discoveryTextVector(model_, query);
  // A query without features is an error, while one whose features have no postings gives an empty
  // result.
  if (vec.empty()) return fail("the idea contains no usable search terms");
  std::vector<discoveryHit> hits;
  for (const auto& [feature, q] : vec) {
    if (q == 0 || feature >= features_.size()) continue;
    const discoveryFeatureEntry& entry = features_[feature];
    if (entry.Count == 0 || entry.Length == 0) continue;
    // The range is checked before the read, so a bad entry fails the search instead of giving
    // partial scores.
    if (!discoveryPostingsFit(entry, postings_.size())) return fail("corrupt posting list");
    auto list = postings_.readAt(entry.Offset, entry.Length);
    if (!list) return fail(list.error());
    auto decoded = decodeDiscoveryPostings(
        *list, entry.Count, manifest_.ProjectCount, [&](std::uint32_t ordinal, std::int16_t w) {
          // Weights are scaled by 32767: w = 16384 with q = 0.5 adds about 0.25. The product is
          // formed in double and narrowed to float once.
          hits.push_back({ordinal, static_cast<float>(static_cast<double>(w) * q / 32767.0)});
        });
    if (!decoded) return fail(decoded.error());
  }
  return hits;
}

Result<std::vector<discoveryScoreHeap::Item>> discoveryReader::scoreProjects(std::string_view query,
                                                                             std::size_t keep) {
  auto hits = hitsOf(query);
  if (!hits) return fail(hits.error());
  // With 1,000,000 projects the dense sum needs at least 15,625 hits, as 64 x 15,625 = 1,000,000.
  const bool dense = manifest_.ProjectCount <= kDenseProjectsPerHit * hits->size();
  const std::vector<discoveryScoreHeap::Item> candidates =
      dense ? sumHitsDensely(*hits, manifest_.ProjectCount) : sumHitsSparsely(*hits);
  discoveryScoreHeap heap(keep);
  for (const discoveryScoreHeap::Item& candidate : candidates) {
    // Sums of zero or less are dropped, so a search may return fewer than keep projects.
    if (candidate.score > 0) heap.offer(candidate);
  }
  return heap.sortedDescending();
}

Result<std::vector<discoverySearchResult>> discoveryReader::Search(std::string_view query,
                                                                   int limit) {
  // A limit of 0 becomes 50 and a limit of 500 becomes 150.
  const int keep = std::min(limit <= 0 ? kDefaultResults : limit, kDiscoveryMaxResults);
  auto top = scoreProjects(query, static_cast<std::size_t>(keep));
  if (!top) return fail(top.error());
  std::vector<discoverySearchResult> results;
  results.reserve(top->size());
  for (const auto& item : *top) {
    auto p = project(item.ordinal);
    if (!p) return fail(p.error());
    results.push_back({std::move(*p), discoverySimilarity(item.score), item.score});
  }
  return results;
}

// The number must be below blocks_.size(), which project() checks. The returned pointer stays
// valid while other blocks are added, because inserting into a std::map does not move its
// elements.
Result<const std::vector<discoveryProject>*> discoveryReader::block(std::uint32_t number) {
  if (auto it = blockCache_.find(number); it != blockCache_.end()) return &it->second;
  const discoveryBlockEntry& entry = blocks_[number];
  auto compressed = projects_.readAt(entry.Offset, entry.Length);
  if (!compressed) return fail(compressed.error());
  auto text = inflateDiscoveryBlock(*compressed, kDiscoveryInflateLimit);
  if (!text) return fail(text.error());
  auto projects = json::decodeJSON<std::vector<discoveryProject>>(*text);
  if (!projects) return fail(projects.error().wrap("decode metadata block"));
  // Checked before caching, so a block that fails is not kept and the next request reads it again.
  if (projects->size() != entry.Count) return fail("metadata block count mismatch");
  return &blockCache_.emplace(number, std::move(*projects)).first->second;
}

Result<discoveryProject> discoveryReader::project(std::uint32_t ordinal) {
  const auto blockSize = static_cast<std::uint64_t>(manifest_.MetadataBlockSize);
  // With 256 projects per block, ordinal 1000 lies in block 3 at element 232.
  const std::uint64_t number = ordinal / blockSize;
  if (number >= blocks_.size()) return fail("project ordinal outside metadata blocks");
  auto projects = block(static_cast<std::uint32_t>(number));
  if (!projects) return fail(projects.error());
  const std::uint64_t element = ordinal % blockSize;
  // A block may hold fewer projects than the block size, so the element is checked against the
  // block itself.
  if (element >= (*projects)->size()) return fail("project offset outside metadata block");
  return (**projects)[element];
}

// The tables and cached blocks stay in memory; a block not yet cached can no longer be read.
void discoveryReader::Close() {
  postings_.close();
  projects_.close();
}

}  // namespace orvanta
