#include "ideamatch/local_ai.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core/app.hpp"
#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/state_store.hpp"
#include "ideamatch/local_ai_download.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace fs = std::filesystem;

namespace {

constexpr auto kInstallBudget = std::chrono::minutes(12);

std::string filePath(const std::string& dir, const localAIAsset& row) {
  return (fs::path(dir) / row.Name).string();
}

bool largeEnough(const std::string& path, std::int64_t minBytes) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return !ec && static_cast<std::int64_t>(size) >= minBytes;
}

bool digestMatches(const std::string& path, const std::string& expected) {
  auto digest = cachedSha256File(path);
  return digest && sameHexDigest(*digest, expected);
}

// installed.json when it exists and decodes.
std::optional<localAIInstallRecord> readInstallRecord(const std::string& dataDir) {
  std::ifstream in(localAIRecordPath(dataDir), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto record = json::decodeJSON<localAIInstallRecord>(text);
  if (!record) return std::nullopt;
  return *record;
}

bool recordMatches(const localAIInstallRecord& r) {
  return r.ModelID == kLocalAIModelID && r.Version == kLocalAIVersion &&
         r.Runtime == kLocalAIRecordRuntime && sameHexDigest(r.ModelSHA256, localAIModelSHA256());
}

// installed.json's form: one member a line, indented by two spaces.
std::string indentedRecord(const localAIInstallRecord& record) {
  std::string out = "{";
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        ((out += first ? "\n  " : ",\n  ", first = false, json::appendQuoted(out, f.key),
          out += ": ", json::appendQuoted(out, record.*(f.member))),
         ...);
      },
      json::kFieldsOf<localAIInstallRecord>);
  out += "\n}";
  return out;
}

Status writeInstallRecord(const std::string& dataDir) {
  localAIInstallRecord record{std::string(kLocalAIModelID), std::string(kLocalAIModelName),
                              std::string(kLocalAIVersion), std::string(kLocalAIRecordRuntime),
                              localAIModelSHA256(),         nowISO()};
  return writeFileDurably(localAIDir(dataDir), localAIRecordPath(dataDir), indentedRecord(record));
}

// The readiness check of the files in dir against the table.
std::pair<bool, std::string> readyOnDisk(const std::string& dataDir) {
  std::string dir = localAIDir(dataDir);
  std::vector<localAIAsset> rows = localAIAssets();
  for (const localAIAsset& row : rows) {
    if (!largeEnough(filePath(dir, row), row.MinBytes)) return {false, ""};
  }
  if (auto record = readInstallRecord(dataDir); record && recordMatches(*record)) return {true, ""};
  for (const localAIAsset& row : rows) {
    if (row.SHA256.empty() || digestMatches(filePath(dir, row), row.SHA256)) continue;
    return {false, row.ModelData ? "model checksum verification failed"
                                 : "runtime checksum verification failed"};
  }
  return {false, "AI files exist but need one verification/repair pass"};
}

// Whether a non-forced installation keeps the file already in place.
bool keepsFile(const std::string& dir, const localAIAsset& row) {
  std::string path = filePath(dir, row);
  return largeEnough(path, row.MinBytes) && (row.SHA256.empty() || digestMatches(path, row.SHA256));
}

// Under localAIMu: whether this call installs, and whether it must replace
// every file. A record naming other files forces a full installation.
bool claimInstallation(App& app, bool& force) {
  if (app.localAIInstalling) return false;
  if (!force) {
    if (readyOnDisk(app.dataDir).first) return false;
    if (auto record = readInstallRecord(app.dataDir); record && !recordMatches(*record))
      force = true;
  }
  app.localAIInstalling = true;
  app.localAIError.clear();
  app.localAIProgress = localAIProgressStarting(static_cast<int>(localAIAssets().size()));
  return true;
}

Status installFiles(App& app, const Context& ctx, bool force) {
  std::string dir = localAIDir(app.dataDir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return fail("mkdir " + dir + ": " + ec.message());
  std::vector<localAIAsset> rows = localAIAssets();
  const int count = static_cast<int>(rows.size());
  for (int i = 0; i < count; ++i) {
    if (!force && keepsFile(dir, rows[i])) continue;
    if (auto done = downloadLocalAIAsset(app, ctx, dir, rows[i], i + 1, count); !done) {
      // The page says what failed and what to do; the log keeps the detail.
      std::lock_guard lock(app.localAIMu);
      app.localAIError = localAIFailureMessage(done.error());
      return fail(done.error().cause);
    }
  }
  if (auto written = writeInstallRecord(app.dataDir); !written) return written;
  {
    std::lock_guard lock(app.localAIMu);
    app.localAIError.clear();
    app.localAIProgress = localAIProgressReady(count);
  }
  ORV_LOG("Built-in AI ready: {} in {}", kLocalAIModelName, dir);
  return {};
}

localAIStatus withProgress(localAIStatus s, const localAIInstallProgress& p) {
  s.Phase = p.Phase;
  s.CurrentAsset = p.CurrentAsset;
  s.AssetIndex = p.AssetIndex;
  s.AssetCount = p.AssetCount;
  s.BytesDone = p.BytesDone;
  s.BytesTotal = p.BytesTotal;
  s.AssetPercent = p.AssetPercent;
  s.OverallPercent = p.OverallPercent;
  return s;
}

struct CachedDigest {
  off_t size = 0;
  std::int64_t mtimeNanos = 0;
  ino_t inode = 0;
  std::string digest;

  bool sameFile(const CachedDigest& o) const {
    return size == o.size && mtimeNanos == o.mtimeNanos && inode == o.inode;
  }
};

struct DigestCache {
  std::mutex mu;
  std::unordered_map<std::string, CachedDigest> byPath;
};

DigestCache& digestCache() {
  static DigestCache cache;
  return cache;
}

}  // namespace

Result<std::string> cachedSha256File(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return sha256File(path);  // gives the open error
  CachedDigest seen{st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, st.st_ino,
                    ""};
  DigestCache& cache = digestCache();
  {
    std::lock_guard lock(cache.mu);
    if (auto it = cache.byPath.find(path); it != cache.byPath.end() && it->second.sameFile(seen)) {
      return it->second.digest;
    }
  }
  auto digest = sha256File(path);
  if (!digest) return digest;
  // Kept under the size and time seen before hashing: a file changed meanwhile
  // no longer matches them, so it is hashed again next time.
  seen.digest = *digest;
  std::lock_guard lock(cache.mu);
  cache.byPath[path] = std::move(seen);
  return digest;
}

void clearLocalAIDigestCache() {
  DigestCache& cache = digestCache();
  std::lock_guard lock(cache.mu);
  cache.byPath.clear();
}

std::pair<bool, std::string> localAIReadyOnDisk(App& app) { return readyOnDisk(app.dataDir); }

localAIStatus getLocalAIStatus(App& app) {
  localAIStatus s;
  localAIInstallProgress progress;
  std::string installError;
  {
    std::lock_guard lock(app.localAIMu);
    s.Installing = app.localAIInstalling;
    installError = app.localAIError;
    progress = app.localAIProgress;
  }
  s.ModelID = kLocalAIModelID;
  s.Model = kLocalAIModelName;
  s.Version = kLocalAIVersion;
  s.Runtime = kLocalAIStatusRuntime;
  s.DownloadMB = kLocalAIDownloadMB;
  auto [ready, reason] = localAIReadyOnDisk(app);
  s.Ready = ready;
  if (auto record = readInstallRecord(app.dataDir)) s.InstalledAt = record->InstalledAt;
  s.Error = reason.empty() ? installError : reason;
  s.DataDir = localAIDir(app.dataDir);
  return withProgress(std::move(s), progress);
}

void setLocalAIProgress(App& app, const localAIInstallProgress& progress) {
  std::lock_guard lock(app.localAIMu);
  app.localAIProgress = progress;
}

namespace {

// Claims the installation under the lock (see claimInstallation).
bool claim(App& app, bool& force) {
  std::lock_guard lock(app.localAIMu);
  return claimInstallation(app, force);
}

// Ends a claimed installation, however it went.
void endClaim(App& app) {
  std::lock_guard lock(app.localAIMu);
  app.localAIInstalling = false;
}

// Installs the files of an installation this caller has claimed, and ends
// the claim however it goes.
Status installClaimed(App& app, const Context& ctx, bool force) {
  Status done;
  try {
    done = installFiles(app, ctx, force);
  } catch (...) {
    endClaim(app);
    throw;
  }
  endClaim(app);
  return done;
}

// Runs a claimed installation on a thread of its own.
void startInstallThread(App& app, bool force) {
  std::thread([&app, force] {
    try {
      Context ctx = Context::background().withTimeout(kInstallBudget);
      if (auto done = installClaimed(app, ctx, force); !done) {
        ORV_LOG("Built-in AI preparation failed: {}", done.error().text());
      }
    } catch (const std::exception& e) {
      ORV_LOG("Built-in AI preparation failed: {}", e.what());
    } catch (...) {
      ORV_LOG("Built-in AI preparation failed: unknown failure");
    }
  }).detach();
}

}  // namespace

Status ensureLocalAIAssets(App& app, const Context& ctx, bool force) {
  if (!claim(app, force)) return {};
  return installClaimed(app, ctx, force);
}

// The installation is claimed before the reply that starts it is sent, so
// that no status asked for after that reply reads "not installing" while
// the thread that installs has yet to run.
bool startLocalAIInstall(App& app, bool force) {
  if (!claim(app, force)) return false;
  try {
    startInstallThread(app, force);
  } catch (...) {
    endClaim(app);
    throw;
  }
  return true;
}

}  // namespace orvanta
