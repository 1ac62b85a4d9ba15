#include "core/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/text.hpp"

namespace orvanta {
namespace {

std::string lockPath(const std::string& dataDir) {
  return (std::filesystem::path(dataDir) / kLockFile).string();
}

bool isWriteRefusal(int err) { return err == EACCES || err == EROFS || err == EPERM; }

// The lock file for writing its note; read-only when it exists in a folder
// this process may not write (a lock works on either). Close-on-exec: a
// browser started by this process must not inherit the lock.
Result<int> openLockFile(const std::string& dataDir) {
  const std::string path = lockPath(dataDir);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) return fd;
  const int createError = errno;
  if (!isWriteRefusal(createError)) return fail("open " + path + ": " + std::strerror(createError));
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) return fd;
  // No lock file to share, and none can be made: the folder itself is the problem.
  if (errno == ENOENT) {
    return fail("the data folder " + dataDir + " is read-only: cannot create " + path + ": " +
                std::strerror(createError));
  }
  return fail("open " + path + ": " + std::strerror(errno));
}

// Saves create a temporary file beside state.json, so a folder that refuses
// new files cannot keep the state. The lock file may already lie in such a
// folder, writable or not: opening it tells nothing, creating a file does.
Status probeWritable(const std::string& dataDir) {
  const std::string path = (std::filesystem::path(dataDir) / kWriteProbeFile).string();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    if (!isWriteRefusal(err)) return {};  // not read-only; the saves report it
    return fail("the data folder " + dataDir + " is read-only: cannot create " + path + ": " +
                std::strerror(err));
  }
  ::close(fd);
  ::unlink(path.c_str());
  return {};
}

void writeNote(int fd, std::string_view role) {
  std::string note = std::string(role) + " " + std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  // Informational only: a failed write leaves the lock as good as before.
  (void)!::pwrite(fd, note.data(), note.size(), 0);
}

}  // namespace

Result<std::optional<DataFolderLock>> DataFolderLock::tryTake(const std::string& dataDir,
                                                              std::string_view role) {
  auto opened = openLockFile(dataDir);
  if (!opened) return fail(opened.error());
  const int fd = *opened;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return std::optional<DataFolderLock>();
    return fail("lock " + lockPath(dataDir) + ": " + std::strerror(err));
  }
  if (Status writable = probeWritable(dataDir); !writable) {
    ::close(fd);
    return fail(writable.error());
  }
  writeNote(fd, role);
  return std::optional<DataFolderLock>(DataFolderLock(fd));
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string dataFolderOwner(const std::string& dataDir) {
  std::ifstream in(lockPath(dataDir), std::ios::binary);
  std::stringstream note;
  note << in.rdbuf();
  return trimSpace(note.str().substr(0, 200));
}

}  // namespace orvanta
