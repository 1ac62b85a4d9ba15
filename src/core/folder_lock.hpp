#pragma once

// One process owns a data folder at a time: an advisory lock (flock) on the
// lock file in the folder, taken before the state is loaded and held until
// the process ends, however it ends (the kernel lets go of it then).

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace orvanta {

inline constexpr const char* kLockFile = "orvanta.lock";
// Created and removed at once by the folder's new owner, to learn whether the
// folder takes new files.
inline constexpr const char* kWriteProbeFile = "orvanta.write-probe";

class DataFolderLock {
 public:
  // Takes the lock without waiting and notes in the lock file who holds it
  // ("<role> <process id>"). Nothing when another process holds it; an error
  // when the lock file can be neither opened nor created, or when the folder
  // refuses new files ("the data folder ... is read-only: ...").
  static Result<std::optional<DataFolderLock>> tryTake(const std::string& dataDir,
                                                       std::string_view role);

  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) = delete;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// What the holder of the folder's lock noted ("update 1234"), or empty.
std::string dataFolderOwner(const std::string& dataDir);

}  // namespace orvanta
