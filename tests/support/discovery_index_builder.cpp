/*
 * Turns a list or generator of test projects into an on-disk search index: weighted postings per
 * feature, compressed metadata blocks, a query model and a manifest. Projects are taken in ordinal
 * order, each adding to the in-memory posting lists and to the block being filled. The files are
 * then written with the manifest last, because it records the sizes of the others. A damage
 * setting travels through the same path and spoils one chosen aspect at the point where that part
 * is encoded.
 */
#include "support/discovery_index_builder.hpp"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

#include "json/writer.hpp"

namespace orvanta::test_support {
namespace fs = std::filesystem;

namespace {

using Damage = DiscoveryDamage;

// Writes the lowest byte first whatever the host's byte order, so 0x0102 in two bytes becomes 02
// 01. Bytes must not exceed 8, since a shift by 64 is undefined.
void putLE(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// LEB128, stretched to at least minBytes with continuation bytes (still valid).
void putVarint(std::string& out, std::uint64_t v, std::size_t minBytes = 1) {
  // Here n counts the bytes written including the current one. 300 gives AC 02; 5 with minBytes 3
  // gives 85 80 00, where the padding adds only zero bits.
  for (std::size_t n = 1;; ++n) {
    const auto low = static_cast<unsigned char>(v & 0x7f);
    v >>= 7;
    if (v == 0 && n >= minBytes) {
      out.push_back(static_cast<char>(low));
      return;
    }
    out.push_back(static_cast<char>(low | 0x80));
  }
}

std::string quoted(const std::string& s) {
  std::string out;
  json::appendQuoted(out, s);
  return out;
}

std::string zlibCompress(const std::string& data) {
  // compress2 reads size as the room available and overwrites it with the length used, hence the
  // resize afterwards.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_BEST_SPEED) != Z_OK) {
    throw std::runtime_error("zlib compress failed");
  }
  out.resize(size);
  return out;
}

std::string gzipCompress(const std::string& data) {
  z_stream z{};
  // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own. The
  // buffer has deflateBound bytes, so a single deflate call with Z_FINISH can complete the stream.
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the file has its full size by the
  // time manifestFile() asks for it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string projectJSON(const DiscoveryTestProject& p) {
  // The override is returned verbatim and unchecked, so a test can store any metadata, even text
  // that is not valid JSON.
  if (!p.metadataJSON.empty()) return p.metadataJSON;
  std::string out = "{\"id\":" + quoted(p.id) + ",\"awardId\":" + quoted("A-" + p.id) +
                    ",\"title\":" + quoted(p.title);
  if (!p.program.empty()) out += ",\"program\":" + quoted(p.program);
  if (!p.agency.empty()) out += ",\"agency\":" + quoted(p.agency);
  out += ",\"year\":2020,\"source\":\"NSF\"";
  if (!p.refLabels.empty()) {
    out += ",\"programRefs\":[";
    for (std::size_t i = 0; i < p.refLabels.size(); ++i) {
      out += (i ? "," : "") + std::string("{\"label\":") + quoted(p.refLabels[i]) + "}";
    }
    out += "]";
  }
  return out + "}";
}

// The posting lists of all features, built in ordinal order.
struct PostingLists {
  struct List {
    std::string bytes;
    std::uint32_t count = 0;
    std::uint32_t last = 0;
  };
  std::vector<List> lists;
  std::uint64_t total = 0;

  // Ordinals must not fall within a feature, because the unsigned delta would wrap. Ordinals 3 and
  // 7 with weight 100 are stored as 03 64 00 04 64 00. Two tokens of one project that hash alike
  // give a second posting with delta 0. A feature at or beyond the dimension makes at() throw.
  void add(std::uint32_t feature, std::uint32_t ordinal, std::int16_t w, Damage damage) {
    List& l = lists.at(feature);
    // A three-byte first delta leaves room for the truncated posting the
    // damage appends, so that only the weight is missing.
    const std::size_t minBytes = damage == Damage::TruncatedWeight && l.count == 0 ? 3 : 1;
    putVarint(l.bytes, l.count == 0 ? ordinal : ordinal - l.last, minBytes);
    putLE(l.bytes, static_cast<std::uint16_t>(w), 2);
    l.last = ordinal;
    ++l.count;
    ++total;
  }

  // Run once after the last add(), as it relies on the final value of last. The added posting
  // raises the list's count but not total, which still counts the genuine postings.
  void damageLists(Damage damage, std::uint64_t projectCount) {
    for (List& l : lists) {
      if (l.count == 0) continue;
      if (damage == Damage::TruncatedWeight) {
        l.bytes.push_back(1);
      } else if (damage == Damage::VarintOverflow) {
        // Nine bytes carry 63 bits, so the tenth may only hold 0 or 1 and a 2 overflows 64 bits.
        // The explicit length 2 keeps the zero byte of the weight.
        l.bytes = std::string(9, '\xff') + '\x02' + std::string("\x01\x00", 2) + l.bytes;
      } else if (damage == Damage::OrdinalOutOfRange) {
        // The delta brings the running sum to exactly projectCount, one past the last valid
        // ordinal: with 12 projects and last 7 it is 5.
        putVarint(l.bytes, projectCount - l.last);
        putLE(l.bytes, 100, 2);
      } else {
        continue;
      }
      ++l.count;
    }
  }
};

// The metadata blocks, compressed as they fill.
struct Blocks {
  std::string file;
  std::string entries;
  std::uint32_t count = 0;
  std::vector<std::string> pending;

  void flush(const DiscoveryIndexLayout& layout) {
    // Without this check the final flush would write an empty block whenever the projects fill the
    // last block exactly.
    if (pending.empty()) return;
    std::string text = "[";
    for (std::size_t i = 0; i < pending.size(); ++i) text += (i ? "," : "") + pending[i];
    text += "]";
    if (layout.damage == Damage::BlockInflatesPastCap && count == 0) {
      // Blanks after the closing bracket keep the JSON valid, so only the inflated size is wrong.
      text.append((64u << 20) + 1, ' ');
    }
    const std::string compressed = zlibCompress(text);
    // The offset is the file size before this block is appended, so the entry must be made before
    // file grows. The edit hook then changes only the 16-byte index entry, never the compressed
    // data.
    DiscoveryTestBlockEntry entry{
        file.size(), static_cast<std::uint32_t>(compressed.size()),
        static_cast<std::uint16_t>(pending.size() +
                                   (layout.damage == Damage::BlockCountMismatch ? 1 : 0))};
    if (layout.editBlock) layout.editBlock(count, entry);
    putLE(entries, entry.offset, 8);
    putLE(entries, entry.length, 4);
    putLE(entries, entry.count, 2);
    putLE(entries, 0, 2);
    file += compressed;
    ++count;
    pending.clear();
  }
};

std::string featuresFile(const PostingLists& postings, std::uint32_t dimension, Damage damage,
                         std::string& postingsFile) {
  std::string out = damage == Damage::BadFeaturesMagic ? "ORVFEAT2" : "ORVFEAT1";
  putLE(out, damage == Damage::FeaturesHeaderMismatch ? 2 : 1, 4);
  putLE(out, dimension, 4);
  putLE(out, postings.total, 8);
  for (const auto& l : postings.lists) {
    std::uint64_t length = l.bytes.size();
    std::uint32_t count = l.count;
    if (l.count > 0 && damage == Damage::HugeFeatureLength) length = std::uint64_t{1} << 62;
    // A posting takes at least three bytes, so a count equal to the byte length cannot fit.
    if (l.count > 0 && damage == Damage::CountExceedsLength)
      count = static_cast<std::uint32_t>(length);
    // Entries have a fixed 24 bytes after a 24-byte header, so feature f starts at 24 + 24 * f.
    // Unused features therefore still get an entry, with length and count 0.
    putLE(out, postingsFile.size(), 8);
    putLE(out, length, 8);
    putLE(out, count, 4);
    putLE(out, 0, 4);
    postingsFile += l.bytes;
  }
  return out;
}

std::string blocksFile(const Blocks& blocks, std::uint32_t blockSize, Damage damage) {
  std::string out =
      damage == Damage::BadBlocksMagic ? std::string("ORVBLK2\0", 8) : std::string("ORVBLK1\0", 8);
  putLE(out, 1, 4);
  putLE(out, blockSize + (damage == Damage::BlocksHeaderMismatch ? 1 : 0), 4);
  putLE(out, blocks.count, 4);
  putLE(out, 0, 4);
  return out + blocks.entries;
}

std::string queryModelFile(const DiscoveryIndexLayout& layout) {
  const std::uint32_t dimension =
      layout.dimension * (layout.damage == Damage::QueryModelMismatch ? 2 : 1);
  std::vector<double> idf(dimension, 1.0);
  // Tokens are hashed with the layout's own dimension, so they stay in range even when the
  // mismatch doubles the array. If two tokens collide, the later one in map order wins.
  for (const auto& [token, value] : layout.idf)
    idf[builderFeature(token, layout.dimension)] = value;
  std::string text =
      R"({"schemaVersion":"1","tokenizerVersion":"tok-1","modelVersion":"hash-idf-1",)"
      R"("modelSha256":"","dimension":)" +
      std::to_string(dimension) + ",\"idf\":[";
  for (std::size_t i = 0; i < idf.size(); ++i) {
    if (i) text += ",";
    json::appendFloat(text, idf[i]);
  }
  // Only the first JSON value counts; the builder may leave a line feed after it.
  text += "]}\n";
  if (layout.damage == Damage::QueryModelInflatesPastCap) text += std::string(64u << 20, ' ');
  return gzipCompress(text);
}

std::string manifestFile(const DiscoveryIndexLayout& layout, std::uint64_t projectCount,
                         std::uint64_t postingCount, const fs::path& indexDir) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"queryModel", "query_model.json.gz"},
      {"projects", "projects.bin"},
      {"blocks", "blocks.idx"},
      {"postings", "postings.bin"},
      {"features", "features.bin"}};
  std::string listed;
  for (const auto& [key, name] : files) {
    if (layout.leaveOut.contains(key)) continue;
    const std::string path = layout.pathOf.contains(key) ? layout.pathOf.at(key) : name;
    auto bytes = static_cast<std::int64_t>(fs::file_size(indexDir / name));
    if (layout.bytesOffBy.contains(key)) bytes += layout.bytesOffBy.at(key);
    // A fixed size beats an offset: a 100-byte file with offset -1 is listed as 99, but as 7 if
    // bytesOf says 7. The size is read under the real name even when pathOf lists another.
    if (layout.bytesOf.contains(key)) bytes = layout.bytesOf.at(key);
    if (!listed.empty()) listed += ",";
    listed += quoted(key) + ":{\"path\":" + quoted(path) + ",\"bytes\":" + std::to_string(bytes) +
              ",\"sha256\":\"0000\"}";
  }
  return "{\"schemaVersion\":" + quoted(layout.schemaVersion) +
         ",\"builderVersion\":\"test-builder 1\",\"builtAt\":\"2026-01-02T03:04:05Z\",\"status\":" +
         quoted(layout.status) +
         ",\"modelVersion\":\"hash-idf-1\",\"modelSha256\":\"ab\",\"tokenizerVersion\":\"tok-1\","
         "\"dimension\":" +
         std::to_string(layout.dimension) +
         ",\"featureCap\":64,\"metadataBlockSize\":" + std::to_string(layout.blockSize) +
         ",\"projectCount\":" + std::to_string(projectCount) +
         ",\"postingCount\":" + std::to_string(postingCount) +
         ",\"earliestYear\":2001,\"latestYear\":2020,\"sources\":{\"NSF\":{\"projects\":" +
         std::to_string(projectCount) + ",\"earliestYear\":2001,\"latestYear\":2020}},\"files\":{" +
         listed + "},\"notes\":[\"written by the test builder\"]}";
}

}  // namespace

std::uint32_t builderFeature(const std::string& token, std::uint32_t dimension) {
  std::uint32_t h = 2166136261u;
  // Going through unsigned char keeps bytes above 0x7f from being sign-extended, and the product
  // wraps modulo 2^32 as the hash requires. An empty token gives 453 at dimension 1024; a
  // dimension of 0 is not allowed.
  for (unsigned char c : token) h = (h ^ c) * 16777619u;
  return h % dimension;
}

void writeDiscoveryIndex(const fs::path& indexDir, const DiscoveryIndexLayout& layout) {
  writeDiscoveryIndex(
      indexDir, layout, static_cast<std::uint32_t>(layout.projects.size()),
      [&](std::uint32_t ordinal, DiscoveryTestProject& p) { p = layout.projects[ordinal]; });
}

void writeDiscoveryIndex(const fs::path& indexDir, const DiscoveryIndexLayout& layout,
                         std::uint32_t count,
                         const std::function<void(std::uint32_t, DiscoveryTestProject&)>& project) {
  fs::create_directories(indexDir);
  PostingLists postings;
  postings.lists.resize(layout.dimension);
  Blocks blocks;
  DiscoveryTestProject p;
  for (std::uint32_t ordinal = 0; ordinal < count; ++ordinal) {
    // Resetting p keeps a generator that sets only some fields from inheriting the previous
    // project's terms.
    p = {};
    project(ordinal, p);
    for (const auto& [token, w] : p.terms) {
      postings.add(builderFeature(token, layout.dimension), ordinal, w, layout.damage);
    }
    for (const auto& [feature, w] : p.features) postings.add(feature, ordinal, w, layout.damage);
    blocks.pending.push_back(projectJSON(p));
    if (blocks.pending.size() == layout.blockSize) blocks.flush(layout);
  }
  blocks.flush(layout);
  std::uint64_t projectCount = layout.projectCount.value_or(count);
  if (layout.damage == Damage::ProjectCountExceedsBlocks) {
    // One more than full blocks could hold: 3 blocks of 5 give 16. This replaces any count set in
    // the layout.
    projectCount = std::uint64_t{blocks.count} * layout.blockSize + 1;
  }
  postings.damageLists(layout.damage, projectCount);
  std::string postingsFile;
  // This call also fills postingsFile, so it has to come before postings.bin is written.
  writeBytes(indexDir / "features.bin",
             featuresFile(postings, layout.dimension, layout.damage, postingsFile));
  writeBytes(indexDir / "postings.bin", postingsFile);
  writeBytes(indexDir / "blocks.idx", blocksFile(blocks, layout.blockSize, layout.damage));
  writeBytes(indexDir / "projects.bin", blocks.file);
  writeBytes(indexDir / "query_model.json.gz", queryModelFile(layout));
  writeBytes(indexDir / "manifest.json",
             manifestFile(layout, projectCount, postings.total, indexDir));
}

}  // namespace orvanta::test_support
