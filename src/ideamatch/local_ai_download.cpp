/*
 * Fetches one row of the asset table over HTTP with libcurl, checks it and moves it into the model
 * folder. downloadLocalAIAsset builds a Transfer and passes it to perform, which blocks while curl
 * calls back into that Transfer to write the body and publish progress. A callback can stop curl
 * but cannot return a reason, so it leaves one in the Transfer's flags, which are read in a fixed
 * order afterwards. Each failure leaves through discard, which closes and deletes the temporary.
 * The progress functions are pure: they compute a record and leave storing it to
 * setLocalAIProgress.
 */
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
#include <string_view>
#include <utility>

#include "core/ids.hpp"
#include "core/version.hpp"
#include "ideamatch/local_ai.hpp"
#include "sources/http_client.hpp"

namespace orvanta {
namespace fs = std::filesystem;
namespace {

using Steady = std::chrono::steady_clock;

// Limits the whole transfer, body included, not just the wait for an answer.
constexpr auto kRequestTimeout = std::chrono::seconds(240);
constexpr long kChunkBytes = 262'144;                // 256 KiB
// A longer body is cut at exactly this size and still goes on to the size and digest checks.
constexpr std::int64_t kMaxBodyBytes = 134'217'728;  // 128 MiB
constexpr auto kProgressEvery = std::chrono::milliseconds(150);

// Every caller passes 99 as the upper bound, so a computed percentage cannot show 100 before the
// work is done.
int clampPercent(std::int64_t value, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(value, 0, high));
}

// One file's transfer as the callbacks see it.
struct Transfer {
  // app, ctx and row are kept as references and must outlive the transfer; only the path is owned.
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
  // Starts one second in the past, more than kProgressEvery, so the first chunk is published at
  // once.
  Steady::time_point lastUpdate = Steady::now() - std::chrono::seconds(1);

  // Called with the first bytes of the body, or at the end of an empty one.
  bool begin() {
    // The status is tested before the file is opened, so a refused response creates no temporary
    // and its error page is not written to disk.
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
      refusedStatus = static_cast<int>(status);
      return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Without a stated length the row's minimum stands in, so bytes may later exceed total; the
    // percentage clamp absorbs that.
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

  // Returning less than size makes curl end the transfer with a write error. The flag set
  // beforehand (refusedStatus, failure or capped) tells perform that the stop was ours.
  size_t onData(const char* data, size_t size) {
    if (!started && !begin()) return 0;
    // bytes never passes the cap because take is at most room, so the subtraction cannot go
    // negative. With 134,217,000 bytes written, room is 728: a 16,384-byte chunk has 728 bytes
    // written and sets capped. A body that ends exactly at the cap is not marked.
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

  // Limits how often localAIMu is taken for progress: chunks that come within 150 ms of the last
  // update are counted in bytes but not published.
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

// A non-zero result makes curl abort. Curl also calls this while no data arrives, so a cancelled
// context ends a stalled transfer too.
int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->ctx.err() ? 1 : 0;
}

// The request's own limit, shortened by the context's deadline.
long timeoutMillis(const Context& ctx) {
  // With 30 s left until the deadline this gives 30,000 instead of 240,000. Rounding up keeps
  // curl's limit from ending before the context's own deadline.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kRequestTimeout);
  if (auto deadline = ctx.deadline()) {
    left = std::min(left, std::chrono::ceil<std::chrono::milliseconds>(*deadline - Steady::now()));
  }
  // A deadline already passed gives zero or less, and curl reads 0 as no limit at all, hence the
  // minimum of 1 ms.
  return std::max<long>(1, static_cast<long>(left.count()));
}

// The shared client settings: http and https only, redirects followed, no
// cookies, no proxy from the environment.
void configure(CURL* easy, const std::string& url, Transfer& t, char* errbuf) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Curl copies string options, so the temporary string may end with this statement. The error
  // buffer and &t are not copied and must live until the transfer ends.
  curl_easy_setopt(easy, CURLOPT_USERAGENT, (std::string("Orvanta/") + kVersion).c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  // Keeps curl from using signals for timeouts, which would be process-wide in a threaded program.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kChunkBytes);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMillis(t.ctx));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  // Curl calls the progress function only when NOPROGRESS is 0; without this line cancellation
  // would go unnoticed.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progressCallback);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
}

LocalAIDownloadFailure failureOf(const Transfer& t, Error cause, LocalAIFailureKind kind) {
  return {std::move(cause), kind, t.row.ModelData, t.refusedStatus};
}

// Reached only when neither our own flags nor the context explain the stop. Whatever is not
// listed, such as a TLS error or a body cut short, counts as Broken.
LocalAIFailureKind transportFailureKind(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return LocalAIFailureKind::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
      return LocalAIFailureKind::NoAnswer;
    default:
      return LocalAIFailureKind::Broken;
  }
}

LocalAIFailureKind contextFailureKind(const Error& err) {
  return err.isDeadline() ? LocalAIFailureKind::TooSlow : LocalAIFailureKind::Stopped;
}

// Runs the transfer; returns the failure of the request itself, if any.
std::optional<LocalAIDownloadFailure> perform(Transfer& t) {
  std::string what = "GET " + displayURL(t.row.URL);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy)
    return failureOf(t, Error(what + ": cannot create a transfer"), LocalAIFailureKind::Broken);
  t.easy = easy.get();
  char errbuf[CURL_ERROR_SIZE] = {};
  configure(easy.get(), t.row.URL, t, errbuf);
  CURLcode code = curl_easy_perform(easy.get());
  // Curl does not call the write callback for a response without a body, so begin runs here to
  // check the status and create the empty file. It queries the handle, so it must come before
  // t.easy is cleared.
  if (code == CURLE_OK && !t.started && !t.failure) t.begin();  // an empty body
  t.easy = nullptr;
  // A stop of our own also shows up as a curl error, so the flags are tested before the code is
  // interpreted; the caller turns them into results.
  if (code == CURLE_OK || t.failure || t.refusedStatus || t.capped) return std::nullopt;
  // The context comes before curl's code: a cancelled transfer would otherwise read as a broken
  // connection.
  if (auto err = t.ctx.err()) return failureOf(t, err->wrap(what), contextFailureKind(*err));
  Error cause(what + ": " + (*errbuf ? errbuf : curl_easy_strerror(code)));
  return failureOf(t, std::move(cause), transportFailureKind(code));
}

// The file is closed before it is removed, and a removal error is ignored so that the first
// failure is the one reported.
Unexpected<LocalAIDownloadFailure> discard(Transfer& t, LocalAIDownloadFailure failure) {
  if (t.file) std::fclose(t.file);
  t.file = nullptr;
  std::error_code ec;
  fs::remove(t.tempPath, ec);
  return Unexpected(std::move(failure));
}

Unexpected<LocalAIDownloadFailure> discard(Transfer& t, Error error, LocalAIFailureKind kind) {
  return discard(t, failureOf(t, std::move(error), kind));
}

std::string_view hostName(const LocalAIDownloadFailure& f) {
  return f.modelHost ? "the model host" : "the AI runtime host";
}

// Why the download failed, in words that end the sentence
// "The built-in AI files could not be downloaded: ...".
std::string failureReason(const LocalAIDownloadFailure& f) {
  switch (f.kind) {
    case LocalAIFailureKind::NoConnection:
      return fmt::format("no connection to {}", hostName(f));
    case LocalAIFailureKind::NoAnswer:
      return fmt::format("{} did not answer in time", hostName(f));
    case LocalAIFailureKind::Broken:
      return fmt::format("the connection to {} broke off", hostName(f));
    case LocalAIFailureKind::Refused:
      return fmt::format("{} refused the download (HTTP {})", hostName(f), f.httpStatus);
    case LocalAIFailureKind::Damaged:
      return "a file arrived incomplete or damaged";
    case LocalAIFailureKind::TooSlow:
      // The number repeats the deadline that startLocalAIInstall sets; change both together.
      return "the download did not finish within 12 minutes";
    case LocalAIFailureKind::Stopped:
      return "the download was stopped";
    // localAIFailureMessage answers NotSaved with a sentence of its own before it asks for a
    // reason.
    case LocalAIFailureKind::NotSaved:
      break;
  }
  return "";
}

}  // namespace

localAIInstallProgress localAIProgressStarting(int count) {
  return {"starting", "", 0, count, 0, 0, 0, 0};
}

localAIInstallProgress localAIProgressArrived(const std::string& name, int index, int count,
                                              std::int64_t total) {
  // index counts from 1, so only the files before this one count as done: the third of five starts
  // at (3 - 1) * 100 / 5 = 40.
  return {
      "downloading", name, index, count, 0, total, 0, clampPercent((index - 1) * 100 / count, 99)};
}

localAIInstallProgress localAIProgressWriting(const std::string& name, int index, int count,
                                              std::int64_t bytes, std::int64_t total) {
  // Half of file 2 of 5 gives asset 50 and overall (1 + 0.5) * 100 / 5 = 30. A total of zero gives
  // 0 instead of a division by zero.
  int asset = total > 0 ? clampPercent(bytes * 100 / total, 99) : 0;
  double overall = ((index - 1) + asset / 100.0) * 100 / count;
  return {"downloading", name,  index, count,
          bytes,         total, asset, clampPercent(static_cast<std::int64_t>(overall), 99)};
}

localAIInstallProgress localAIProgressVerifying(const std::string& name, int index, int count,
                                                std::int64_t bytes, std::int64_t total) {
  // The file now counts as complete: 2 of 5 gives 40, while the last one gives 100 and is held at
  // 99 until localAIProgressReady.
  return {"verifying", name,  index, count,
          bytes,       total, 100,   clampPercent(index * 100 / count, 99)};
}

localAIInstallProgress localAIProgressReady(int count) {
  return {"ready", "", count, count, 0, 0, 100, 100};
}

std::string localAIFailureMessage(const LocalAIDownloadFailure& failure) {
  if (failure.kind == LocalAIFailureKind::NotSaved) {
    return "The built-in AI files could not be saved in the data folder. Check its free space and "
           "permissions, then use Repair AI.";
  }
  return "The built-in AI files could not be downloaded: " + failureReason(failure) +
         ". Repair AI tries again.";
}

Expected<void, LocalAIDownloadFailure> downloadLocalAIAsset(App& app, const Context& ctx,
                                                            const std::string& dir,
                                                            const localAIAsset& row, int index,
                                                            int count) {
  using Kind = LocalAIFailureKind;
  // The temporary lies in the target folder, so the final rename stays within one file system.
  Transfer t{app, ctx, row, index, count, (fs::path(dir) / (row.Name + ".download")).string()};
  if (auto failure = perform(t)) return discard(t, std::move(*failure));
  if (t.failure) return discard(t, std::move(*t.failure), Kind::NotSaved);
  if (t.refusedStatus) {
    return discard(t, Error(fmt::format("{} returned HTTP {}", row.Name, t.refusedStatus)),
                   Kind::Refused);
  }
  // fclose releases the stream even when it fails, so the pointer is taken out first and discard
  // cannot close it again.
  std::FILE* file = std::exchange(t.file, nullptr);
  // Buffered data may reach the disk only here, so a full disk can show up as a failed close after
  // every fwrite succeeded.
  if (file && std::fclose(file) != 0) {
    return discard(t, Error("close " + t.tempPath + ": " + std::strerror(errno)), Kind::NotSaved);
  }
  // For a row without a digest this is the only check on the content. A capped body also arrives
  // here as an ordinary file.
  if (t.bytes < row.MinBytes) {
    return discard(
        t, Error(fmt::format("{} download is unexpectedly small ({} bytes)", row.Name, t.bytes)),
        Kind::Damaged);
  }
  // Published before hashing, which reads the whole file again and can take a while.
  setLocalAIProgress(app, localAIProgressVerifying(row.Name, index, count, t.bytes, t.total));
  if (!row.SHA256.empty()) {
    auto digest = sha256File(t.tempPath);
    if (!digest) return discard(t, digest.error(), Kind::NotSaved);
    if (!sameHexDigest(*digest, row.SHA256)) {
      return discard(t, Error(fmt::format("{} failed SHA-256 verification", row.Name)),
                     Kind::Damaged);
    }
  }
  std::error_code ec;
  // Done last, so a file already under the final name stays in place until its replacement has
  // passed the checks.
  fs::rename(t.tempPath, fs::path(dir) / row.Name, ec);
  if (ec) {
    return discard(t, Error("rename " + t.tempPath + ": " + ec.message()), Kind::NotSaved);
  }
  return {};
}

}  // namespace orvanta
