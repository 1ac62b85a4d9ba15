#include "core/state_store.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "core/clock.hpp"
#include "core/data_dir.hpp"
#include "core/group_commit.hpp"
#include "core/log.hpp"
#include "core/state_json.hpp"
#include "json/decode.hpp"

namespace orvanta {

namespace {

Unexpected<Error> failErrno(std::string_view what, const std::string& path, int err) {
  return fail(fmt::format("{} {}: {}", what, path, std::strerror(err)));
}

// Closes a descriptor on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the error of close itself.
  int release() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Reads up to room bytes onto the end of text, into its spare capacity.
// Returns the count read, or minus the errno.
ssize_t readOnto(int fd, std::string& text, std::size_t room) {
  ssize_t n = 0;
  text.resize_and_overwrite(text.size() + room, [&](char* data, std::size_t size) {
    n = ::read(fd, data + size - room, room);
    if (n < 0) n = -errno;
    return size - room + (n > 0 ? static_cast<std::size_t>(n) : 0);
  });
  return n;
}

}  // namespace

// Reads straight into the text's own memory, so that each page is touched
// once, by the kernel's copy: on this machine first-touch pages cost more
// than the parse.
Result<std::string> readWholeFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return failErrno("open", path, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return failErrno("stat", path, errno);
  std::string text;
  // The spare bytes let the decoder read the text in place; the slack lets
  // the read that finds the end land in the same allocation.
  constexpr std::size_t kSlack = 1 << 12;
  text.reserve(static_cast<std::size_t>(st.st_size) + kSlack + json::kParsePadding);
  for (;;) {
    std::size_t room = text.capacity() - text.size() - json::kParsePadding;
    if (room == 0) {  // the file grew since fstat
      text.reserve(text.capacity() * 2);
      room = text.capacity() - text.size() - json::kParsePadding;
    }
    ssize_t n = readOnto(fd.get(), text, room);
    if (n == -EINTR) continue;
    if (n < 0) return failErrno("read", path, static_cast<int>(-n));
    if (n == 0) break;
  }
  return text;
}

namespace {

// The test hook that fails system calls of a write (App::stateFileFault);
// null for every file but the state file.
using FaultHook = std::function<int(StateFileCall)>;

// Makes the system call, unless the hook fails it: then errno is what the
// hook gave and the result is -1.
template <class Call>
auto systemCall(const FaultHook* faults, StateFileCall which, Call call) -> decltype(call()) {
  if (faults && *faults) {
    if (int err = (*faults)(which); err != 0) {
      errno = err;
      return -1;
    }
  }
  return call();
}

Status writeAll(int fd, std::string_view bytes, const std::string& path,
                const FaultHook* faults = nullptr) {
  while (!bytes.empty()) {
    ssize_t n = systemCall(faults, StateFileCall::Write,
                           [&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failErrno("write", path, errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Fills, syncs and closes the temporary file.
Status fillAndSync(int fd, const std::string& tmp, const FileFiller& fill,
                   const FaultHook* faults) {
  FileDescriptor file(fd);
  if (::fchmod(file.get(), 0644) != 0) return failErrno("chmod", tmp, errno);
  if (auto written = fill(file.get(), tmp); !written) return written;
  if (systemCall(faults, StateFileCall::SyncFile, [&] { return ::fsync(file.get()); }) != 0) {
    return failErrno("sync", tmp, errno);
  }
  if (file.release() != 0) return failErrno("close", tmp, errno);
  return {};
}

Result<std::string> writeTemporary(const std::string& dir, const std::string& path,
                                   const FileFiller& fill, const FaultHook* faults) {
  if (auto made = makeFolders(dir); !made) return fail(made.error());
  std::string tmp = tempFileTemplate(path);
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return failErrno("create", tmp, errno);
  if (auto written = fillAndSync(fd, tmp, fill, faults); !written) {
    ::unlink(tmp.c_str());
    return fail(written.error());
  }
  return tmp;
}

Status syncFolderOf(const std::string& dir, const FaultHook* faults) {
  FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return failErrno("open", dir, errno);
  if (systemCall(faults, StateFileCall::SyncFolder, [&] { return ::fsync(fd.get()); }) != 0) {
    return failErrno("sync", dir, errno);
  }
  return {};
}

// A file written durably is in place from its rename on: a later start reads
// it. folderNotSynced says why its folder could not be synced after the
// rename (empty when it was), so that a power failure may still take the
// rename back.
struct PlacedFile {
  std::string folderNotSynced;
};

// Writes the file at path through a temporary file renamed over it. A failure
// before the rename leaves the previous file and no temporary file behind.
Result<PlacedFile> placeDurably(const std::string& dir, const std::string& path,
                                const FileFiller& fill, const FaultHook* faults) {
  auto tmp = writeTemporary(dir, path, fill, faults);
  if (!tmp) return fail(tmp.error());
  if (systemCall(faults, StateFileCall::Rename,
                 [&] { return ::rename(tmp->c_str(), path.c_str()); }) != 0) {
    const int err = errno;
    auto failed = failErrno("rename " + *tmp, path, err);
    ::unlink(tmp->c_str());
    return failed;
  }
  Status synced = syncFolderOf(dir, faults);
  return PlacedFile{synced ? std::string() : synced.error().text()};
}

std::string localStamp(TimePoint t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  ::localtime_r(&secs, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The one buffer every save encodes through, in chunks of about
// kSaveChunkBytes. Kept for the process: on this machine touching fresh
// memory costs more than encoding into it, so a save builds no whole text.
constexpr std::size_t kSaveChunkBytes = 1 << 20;

struct SaveBuffer {
  std::mutex mu;  // saves of different Apps (tests) may overlap
  std::string bytes;
};

SaveBuffer& saveBuffer() {
  static SaveBuffer buffer;
  return buffer;
}

// Encodes the state under the read lock of mu, handing each chunk to the
// file as it fills; the sync and rename run after the lock is released.
Status encodeStateInto(App& app, int fd, const std::string& tmp) {
  SaveBuffer& buffer = saveBuffer();
  std::lock_guard bufferLock(buffer.mu);
  buffer.bytes.clear();
  buffer.bytes.reserve(kSaveChunkBytes + (1 << 16));
  Status written;
  auto toFile = [&](std::string_view chunk) {
    written = writeAll(fd, chunk, tmp, &app.stateFileFault);
    return written.has_value();
  };
  std::shared_lock readLock(app.mu);
  encodeStateChunked(app.state, buffer.bytes, toFile, kSaveChunkBytes);
  return written;
}

// An editor may put a UTF-8 byte-order mark before the JSON; it is no part of it.
void skipByteOrderMark(std::string& text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
}

// The first of base, base-2, base-3, ... that names nothing yet.
std::string freePath(const std::string& base) {
  std::string target = base;
  for (int n = 2; pathExists(target); ++n) target = base + "-" + std::to_string(n);
  return target;
}

// While a state file that must not be replaced is still in place, every save
// fails naming it; once the user has moved or deleted it, saves resume.
Status checkNothingToKeep(App& app) {
  if (app.saveRefusal.empty()) return {};
  if (pathExists(app.statePath)) return fail(app.saveRefusal);
  app.saveRefusal.clear();
  return {};
}

// After a save whose file took its place: sets the storage warning when the
// folder could not be synced, clears it when it was (which makes every
// earlier rename durable too).
void noteStorage(App& app, const std::string& folderNotSynced) {
  std::string warning;
  if (!folderNotSynced.empty()) {
    ORV_LOG("state.json is saved, but the data folder could not be synced: {}", folderNotSynced);
    warning = fmt::format(
        "Your changes are saved in state.json, but the data folder could not be flushed to the "
        "disk ({}): a power failure before the next successful save may lose them. Check the "
        "disk.",
        folderNotSynced);
  }
  std::lock_guard lock(app.storageWarningMu);
  app.storageWarning = std::move(warning);
}

// File names this program makes use ASCII only, whatever the locale.
bool asciiLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr std::string_view kTempInfix = ".tmp-";
constexpr std::size_t kTempSuffixLength = 6;  // what mkostemp fills in

}  // namespace

StateFileRead readStateFile(const std::string& path) {
  StateFileRead out;
  auto text = readWholeFile(path);
  if (!text) {
    bool missing = !pathExists(path);
    out.outcome = missing ? StateFileRead::Outcome::Missing : StateFileRead::Outcome::Unusable;
    out.problem = text.error().text();
    return out;
  }
  skipByteOrderMark(*text);
  auto decoded = decodeStateInPlace(*text);
  if (!decoded) {
    out.outcome = StateFileRead::Outcome::Unusable;
    out.problem = "decode " + path + ": " + decoded.error().text();
    return out;
  }
  if (decoded->Version.empty()) {
    out.outcome = StateFileRead::Outcome::Unusable;
    out.problem = path + " has no version";
    return out;
  }
  out.outcome = StateFileRead::Outcome::Usable;
  out.state = std::move(*decoded);
  return out;
}

Result<std::string> keepStateFileAside(const std::string& path) {
  std::string target = freePath(path + ".unreadable-" + localStamp(clock::now()));
  if (::rename(path.c_str(), target.c_str()) != 0) {
    return fail(fmt::format("rename {} {}: {}", path, target, std::strerror(errno)));
  }
  return target;
}

Result<std::string> keepStateFileCopy(const std::string& path, std::string_view label) {
  std::string name;
  for (char c : label.substr(0, 64)) {
    bool plain = asciiLetterOrDigit(c) || c == '.' || c == '-' || c == '_';
    name += plain ? c : '_';
  }
  std::string target = freePath(path + ".from-" + name);
  auto bytes = readWholeFile(path);
  if (!bytes) return fail(bytes.error());
  auto dir = std::filesystem::path(path).parent_path().string();
  if (auto written = writeFileDurably(dir, target, *bytes); !written) return fail(written.error());
  return target;
}

std::string tempFileTemplate(std::string_view path) {
  return std::string(path) + std::string(kTempInfix) + std::string(kTempSuffixLength, 'X');
}

bool isLeftoverTempFile(std::string_view fileName, std::string_view target) {
  if (fileName == std::string(target) + ".tmp") return true;  // the fixed name of earlier versions
  if (!fileName.starts_with(target)) return false;
  std::string_view rest = fileName.substr(target.size());
  if (!rest.starts_with(kTempInfix) || rest.size() != kTempInfix.size() + kTempSuffixLength) {
    return false;
  }
  rest.remove_prefix(kTempInfix.size());
  return std::all_of(rest.begin(), rest.end(), asciiLetterOrDigit);
}

std::size_t removeLeftoverTempFiles(const std::string& dir,
                                    std::initializer_list<std::string_view> targets) {
  std::size_t removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    bool ours = std::any_of(targets.begin(), targets.end(),
                            [&](std::string_view t) { return isLeftoverTempFile(name, t); });
    std::error_code kindError;
    if (!ours || !entry.is_regular_file(kindError)) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

Result<std::string> writeTemporaryFile(const std::string& dir, const std::string& path,
                                       const FileFiller& fill) {
  return writeTemporary(dir, path, fill, nullptr);
}

Result<std::string> writeTemporaryFile(const std::string& dir, const std::string& path,
                                       std::string_view bytes) {
  return writeTemporaryFile(
      dir, path, [bytes](int fd, const std::string& tmp) { return writeAll(fd, bytes, tmp); });
}

Status syncFolder(const std::string& dir) { return syncFolderOf(dir, nullptr); }

Status writeFileDurably(const std::string& dir, const std::string& path, std::string_view bytes) {
  auto placed = placeDurably(
      dir, path, [bytes](int fd, const std::string& tmp) { return writeAll(fd, bytes, tmp); },
      nullptr);
  if (!placed) return fail(placed.error());
  if (!placed->folderNotSynced.empty()) {
    ORV_LOG("{} is written, but its folder could not be synced: {}", path, placed->folderNotSynced);
  }
  return {};
}

Status save(App& app) { return joinNextSave(app, nullptr, 0, false); }

std::string currentStorageWarning(App& app) {
  std::lock_guard lock(app.storageWarningMu);
  return app.storageWarning;
}

Status writeStateFile(App& app) {
  std::lock_guard saveLock(app.saveMu);
  if (app.beforeStateWrite) {
    Status hooked = app.beforeStateWrite();
    if (!hooked) return fail(hooked.error().wrap("save state"));
  }
  if (auto mayWrite = checkNothingToKeep(app); !mayWrite) return mayWrite;
  auto placed = placeDurably(
      app.dataDir, app.statePath,
      [&app](int fd, const std::string& tmp) { return encodeStateInto(app, fd, tmp); },
      &app.stateFileFault);
  if (!placed) return fail(placed.error().wrap("save state"));
  noteStorage(app, placed->folderNotSynced);
  return {};
}

void saveOrLog(App& app, std::string_view what) {
  if (Status saved = save(app); !saved) {
    ORV_LOG("saving {} failed: {}", what, saved.error().text());
  }
}

}  // namespace orvanta
