#include "ideamatch/local_ai_download.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "core/ids.hpp"
#include "core/version.hpp"
#include "ideamatch/local_ai.hpp"
#include "sources/http_client.hpp"

namespace orvanta {
namespace fs = std::filesystem;
namespace {

using Steady = std::chrono::steady_clock;

constexpr auto kRequestTimeout = std::chrono::seconds(240);
constexpr long kChunkBytes = 262'144;                // 256 KiB
constexpr std::int64_t kMaxBodyBytes = 134'217'728;  // 128 MiB
constexpr auto kProgressEvery = std::chrono::milliseconds(150);

int clampPercent(std::int64_t value, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, high));
}

// One file's transfer as the callbacks see it.
struct Transfer {
  Transfer(App& a, const Context& c, const localAIAsset& r, int i, int n, std::string temp)
      : app(a), ctx(c), row(r), index(i), count(n), tempPath(std::move(temp)) {}

  App& app;
  const Context& ctx;
  const localAIAsset& row;
  int index;
  int count;
  std::string tempPath;

  CURL* easy = nullptr;
  std::FILE* file = nullptr;
  bool started = false;          // the 2xx response arrived and the temporary exists
  int refusedStatus = 0;         // a non-2xx status, which stopped the transfer
  bool capped = false;           // stopped at the body cap: the file ends there
  std::optional<Error> failure;  // our own failure (temporary, write), which stopped it
  std::int64_t total = 0;
  std::int64_t bytes = 0;
  Steady::time_point lastUpdate = Steady::now() - std::chrono::seconds(1);

  // Called with the first bytes of the body, or at the end of an empty one.
  bool begin() {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
      refusedStatus = static_cast<int>(status);
      return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    total = length > 0 ? static_cast<std::int64_t>(length) : row.MinBytes;
    setLocalAIProgress(app, localAIProgressArrived(row.Name, index, count, total));
    file = std::fopen(tempPath.c_str(), "wb");
    if (!file) {
      failure = Error("open " + tempPath + ": " + std::strerror(errno));
      return false;
    }
    started = true;
    return true;
  }

  size_t onData(const char* data, size_t size) {
    if (!started && !begin()) return 0;
    size_t room = static_cast<size_t>(kMaxBodyBytes - bytes);
    size_t take = std::min(size, room);
    if (take > 0 && std::fwrite(data, 1, take, file) != take) {
      failure = Error("write " + tempPath + ": " + std::strerror(errno));
      return 0;
    }
    bytes += static_cast<std::int64_t>(take);
    publishWhileWriting();
    if (take < size) {
      capped = true;
      return 0;
    }
    return size;
  }

  void publishWhileWriting() {
    auto now = Steady::now();
    if (now - lastUpdate < kProgressEvery) return;
    lastUpdate = now;
    setLocalAIProgress(app, localAIProgressWriting(row.Name, index, count, bytes, total));
  }
};

size_t writeCallback(char* data, size_t size, size_t count, void* user) {
  return static_cast<Transfer*>(user)->onData(data, size * count);
}

int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->ctx.err() ? 1 : 0;
}

// The request's own limit, shortened by the context's deadline.
long timeoutMillis(const Context& ctx) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kRequestTimeout);
  if (auto deadline = ctx.deadline()) {
    left = std::min(left, std::chrono::ceil<std::chrono::milliseconds>(*deadline - Steady::now()));
  }
  return std::max<long>(1, static_cast<long>(left.count()));
}

// The shared client settings: http and https only, redirects followed, no
// cookies, no proxy from the environment.
void configure(CURL* easy, const std::string& url, Transfer& t, char* errbuf) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, (std::string("Orvanta/") + kVersion).c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kChunkBytes);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMillis(t.ctx));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progressCallback);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
}

// Runs the transfer; returns the failure of the request itself, if any.
std::optional<Error> perform(Transfer& t) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return Error("GET " + displayURL(t.row.URL) + ": cannot create a transfer");
  t.easy = easy.get();
  char errbuf[CURL_ERROR_SIZE] = {};
  configure(easy.get(), t.row.URL, t, errbuf);
  CURLcode code = curl_easy_perform(easy.get());
  if (code == CURLE_OK && !t.started && !t.failure) t.begin();  // an empty body
  t.easy = nullptr;
  if (code == CURLE_OK || t.failure || t.refusedStatus || t.capped) return std::nullopt;
  std::string what = "GET " + displayURL(t.row.URL);
  if (auto err = t.ctx.err()) return err->wrap(what);
  return Error(what + ": " + (*errbuf ? errbuf : curl_easy_strerror(code)));
}

Status discard(Transfer& t, Error error) {
  if (t.file) std::fclose(t.file);
  t.file = nullptr;
  std::error_code ec;
  fs::remove(t.tempPath, ec);
  return fail(std::move(error));
}

}  // namespace

localAIInstallProgress localAIProgressStarting(int count) {
  return {"starting", "", 0, count, 0, 0, 0, 0};
}

localAIInstallProgress localAIProgressArrived(const std::string& name, int index, int count,
                                              std::int64_t total) {
  return {
      "downloading", name, index, count, 0, total, 0, clampPercent((index - 1) * 100 / count, 99)};
}

localAIInstallProgress localAIProgressWriting(const std::string& name, int index, int count,
                                              std::int64_t bytes, std::int64_t total) {
  int asset = total > 0 ? clampPercent(bytes * 100 / total, 99) : 0;
  double overall = ((index - 1) + asset / 100.0) * 100 / count;
  return {"downloading", name,  index, count,
          bytes,         total, asset, clampPercent(static_cast<std::int64_t>(overall), 99)};
}

localAIInstallProgress localAIProgressVerifying(const std::string& name, int index, int count,
                                                std::int64_t bytes, std::int64_t total) {
  return {"verifying", name,  index, count,
          bytes,       total, 100,   clampPercent(index * 100 / count, 99)};
}

localAIInstallProgress localAIProgressReady(int count) {
  return {"ready", "", count, count, 0, 0, 100, 100};
}

Status downloadLocalAIAsset(App& app, const Context& ctx, const std::string& dir,
                            const localAIAsset& row, int index, int count) {
  Transfer t{app, ctx, row, index, count, (fs::path(dir) / (row.Name + ".download")).string()};
  if (auto error = perform(t)) return discard(t, std::move(*error));
  if (t.failure) return discard(t, std::move(*t.failure));
  if (t.refusedStatus) {
    return discard(t, Error(fmt::format("{} returned HTTP {}", row.Name, t.refusedStatus)));
  }
  std::FILE* file = std::exchange(t.file, nullptr);
  if (file && std::fclose(file) != 0) {
    return discard(t, Error("close " + t.tempPath + ": " + std::strerror(errno)));
  }
  if (t.bytes < row.MinBytes) {
    return discard(
        t, Error(fmt::format("{} download is unexpectedly small ({} bytes)", row.Name, t.bytes)));
  }
  setLocalAIProgress(app, localAIProgressVerifying(row.Name, index, count, t.bytes, t.total));
  if (!row.SHA256.empty()) {
    auto digest = sha256File(t.tempPath);
    if (!digest) return discard(t, digest.error());
    if (!sameHexDigest(*digest, row.SHA256)) {
      return discard(t, Error(fmt::format("{} failed SHA-256 verification", row.Name)));
    }
  }
  std::error_code ec;
  fs::rename(t.tempPath, fs::path(dir) / row.Name, ec);
  if (ec) return discard(t, Error("rename " + t.tempPath + ": " + ec.message()));
  return {};
}

}  // namespace orvanta
