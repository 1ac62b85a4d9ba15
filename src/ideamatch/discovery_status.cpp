/*
 * Finds the discovery index folder and decides whether the index in it can be searched.
 * getDiscoveryIndexStatus runs the checks from cheap to costly: the manifest's text, its own
 * values, the files it names, then the project counts against the block table. Each stage relies
 * on the ones before it, so their order matters, and the first failure ends the run with its
 * message. Nothing is cached or shared; every call reads the disk again.
 */
#include "ideamatch/discovery_status.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdlib>

#include "core/app.hpp"
#include "core/text.hpp"
#include "ideamatch/discovery_counts.hpp"
#include "ideamatch/discovery_files.hpp"
#include "json/decode.hpp"

namespace orvanta {
namespace fs = std::filesystem;

namespace {
constexpr const char* kFolderName = "ORVANTA_Funding_Intelligence_data";

// The files a usable index holds, by manifest key, in the order they are checked.
constexpr std::array<const char*, 5> kIndexFileKeys = {"queryModel", "projects", "blocks",
                                                       "postings", "features"};

// Falls back to "." when the current directory cannot be determined, so the caller still gets a
// usable relative path instead of an exception.
fs::path workingFolder() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path(".") : cwd;
}

Result<std::string> readManifestText(const fs::path& indexDir) {
  auto file = discoveryFile::open(indexDir / "manifest.json");
  if (!file) return fail(file.error());
  return file->readAt(0, file->size());
}

// The count may equal the limit, since 32-bit ordinals starting at 0 name exactly 2^32 projects.
// The block size must be in range here because failedCountCheck later casts it to unsigned.
bool manifestIsComplete(const discoveryManifest& m) {
  return discoveryManifestIsReady(m) && m.ProjectCount > 0 &&
         m.ProjectCount <= kDiscoveryMaxProjects && m.Dimension > 0 &&
         discoveryBlockSizeFits(m.MetadataBlockSize);
}

void copyReported(const discoveryManifest& m, discoveryIndexStatus& s) {
  s.BuilderVersion = m.BuilderVersion;
  s.BuiltAt = m.BuiltAt;
  s.ModelVersion = m.ModelVersion;
  s.ProjectCount = m.ProjectCount;
  s.PostingCount = m.PostingCount;
  s.EarliestYear = m.EarliestYear;
  s.LatestYear = m.LatestYear;
  s.Sources = m.Sources;
}

// A file the index cannot do without is there, is a regular non-empty file,
// and has the size the manifest gives (when it gives one).
bool indexFileIsWhole(const fs::path& indexDir, const discoveryIndexedFile& entry) {
  // A path that is blank, absolute or leads out of the folder counts as a failed file, so nothing
  // outside the index folder is examined.
  const auto path = discoveryFilePath(indexDir, entry.Path);
  if (!path) return false;
  std::error_code ec;
  const fs::file_status st = fs::status(*path, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  const std::uintmax_t size = fs::file_size(*path, ec);
  if (ec || size == 0) return false;
  // Zero or a negative Bytes means no size was given, and any non-empty file passes. Testing that
  // first keeps a negative value from being cast to a huge unsigned one.
  return entry.Bytes <= 0 || size == static_cast<std::uintmax_t>(entry.Bytes);
}

// The message of the first file check that fails, or none.
std::optional<std::string> failedFileCheck(const fs::path& indexDir, const discoveryManifest& m) {
  for (const char* key : kIndexFileKeys) {
    const auto it = m.Files.find(key);
    if (it == m.Files.end() || trimSpace(it->second.Path).empty()) {
      return fmt::format("The discovery index manifest is missing {}. Rebuild the index.", key);
    }
    if (!indexFileIsWhole(indexDir, it->second)) {
      return fmt::format("The discovery index file {} is missing or incomplete. Rebuild the index.",
                         it->second.Path);
    }
  }
  return std::nullopt;
}

// Why the project counts cannot be believed, or none. A blocks.idx that
// cannot be read as a table, or a projects file gone since its own check, is
// left to the reader, whose own error it is.
std::optional<std::string> failedCountCheck(const fs::path& indexDir, const discoveryManifest& m) {
  // Needs failedFileCheck to have passed: it proved that both keys exist and that their paths
  // resolve. Without that, at() would throw or an empty optional would be dereferenced.
  const auto fileOf = [&](const char* key) {
    return *discoveryFilePath(indexDir, m.Files.at(key).Path);
  };
  auto blocks =
      readDiscoveryBlocks(fileOf("blocks"), static_cast<std::uint64_t>(m.MetadataBlockSize));
  if (!blocks) return std::nullopt;
  std::error_code ec;
  const std::uintmax_t projectsSize = fs::file_size(fileOf("projects"), ec);
  if (ec) return std::nullopt;
  auto mismatch = discoveryCountsMismatch(m, *blocks, projectsSize);
  if (!mismatch) return std::nullopt;
  return fmt::format(
      "The discovery index is incomplete or incompatible: {}. Rebuild it with ORVANTA Discovery "
      "Index Builder.",
      *mismatch);
}

// Takes the status by value, so the folders and manifest details already filled in survive beside
// the message; Ready keeps its default of false.
discoveryIndexStatus invalid(discoveryIndexStatus s, std::string message) {
  s.Status = "invalid";
  s.Message = std::move(message);
  return s;
}

}  // namespace

// The environment variable wins, then the folder beside the executable, then the working folder. A
// variable that is unset or only white space counts as absent.
std::string fundingIntelligenceDir(const App& app) {
  const char* env = std::getenv("ORVANTA_FUNDING_INTELLIGENCE_DIR");
  if (std::string dir = trimSpace(env ? env : ""); !dir.empty()) {
    return fs::path(dir).lexically_normal().string();
  }
  if (!trimSpace(app.exePath).empty()) {
    return (fs::path(app.exePath).parent_path() / kFolderName).string();
  }
  return (workingFolder() / kFolderName).string();
}

std::string discoveryIndexDir(const App& app) {
  return (fs::path(fundingIntelligenceDir(app)) / "discovery_index").string();
}

Result<discoveryManifest> readDiscoveryManifest(const fs::path& indexDir) {
  auto text = readManifestText(indexDir);
  if (!text) return fail(text.error());
  return json::decodeJSON<discoveryManifest>(*text);
}

// The schema version must match exactly, while the status word may differ in case and surrounding
// space: " Ready " passes.
bool discoveryManifestIsReady(const discoveryManifest& m) {
  return m.SchemaVersion == "1" && toLowerUnicode(trimSpace(m.Status)) == "ready";
}

bool discoveryBlockSizeFits(std::int64_t blockSize) {
  return blockSize > 0 && blockSize <= kDiscoveryMaxBlockSize;
}

std::optional<fs::path> discoveryFilePath(const fs::path& indexDir,
                                          const std::string& manifestPath) {
  if (trimSpace(manifestPath).empty()) return std::nullopt;
  // Normalising comes before the ".." test, so only paths that really leave the folder are
  // refused: "a/../b.idx" becomes "b.idx" and passes, while "a/../../b.idx" becomes "../b.idx" and
  // does not.
  const fs::path relative = fs::path(manifestPath).lexically_normal();
  if (relative.has_root_path() || relative.has_root_name()) {
    return std::nullopt;
  }
  for (const fs::path& part : relative) {
    if (part == "..") return std::nullopt;
  }
  return indexDir / relative;
}

std::string formatDiscoveryCount(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three.
    // For 1234567 that is at i = 1 (six left) and i = 4 (three left); the i > 0 test keeps 123
    // from becoming ",123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

discoveryIndexStatus getDiscoveryIndexStatus(const App& app) {
  discoveryIndexStatus s;
  s.Status = "not-available";
  // The folder is named the way this system writes paths.
  s.Message = "Funded Project Discovery requires " +
              (fs::path(kFolderName) / "discovery_index").string() +
              " beside the ORVANTA executable.";
  s.DataDir = fundingIntelligenceDir(app);
  s.IndexDir = (fs::path(s.DataDir) / "discovery_index").string();
  const fs::path indexDir(s.IndexDir);
  auto text = readManifestText(indexDir);
  // A manifest that cannot be opened or read leaves the status "not-available"; "invalid" is kept
  // for an index whose manifest was read but failed a check.
  if (!text) return s;
  auto manifest = json::decodeJSON<discoveryManifest>(*text);
  if (!manifest) {
    return invalid(s,
                   "The discovery index manifest is unreadable. Rebuild the discovery index before "
                   "using Funded Project Discovery.");
  }
  // Copied before the checks, so that an invalid index still reports its builder, model and
  // counts.
  copyReported(*manifest, s);
  if (!manifestIsComplete(*manifest)) {
    return invalid(s,
                   "The discovery index is incomplete or incompatible. Rebuild it with ORVANTA "
                   "Discovery Index Builder.");
  }
  if (auto message = failedFileCheck(indexDir, *manifest)) return invalid(s, *message);
  if (auto message = failedCountCheck(indexDir, *manifest)) return invalid(s, *message);
  s.Ready = true;
  s.Status = "ready";
  s.Message =
      fmt::format("{} historical funded projects indexed and ready for local similarity search.",
                  formatDiscoveryCount(manifest->ProjectCount));
  return s;
}

}  // namespace orvanta
