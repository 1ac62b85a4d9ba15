#pragma once

// A start claims the data folder before it loads anything: it becomes the
// folder's one writer, or finds the copy that already serves it.

#include <chrono>
#include <optional>
#include <string>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/folder_lock.hpp"

namespace orvanta {

struct FolderClaim {
  std::optional<DataFolderLock> lock{};  // held: this process owns the folder
  std::string servingURL{};              // else: the copy of this program that serves it
  std::string owner{};                   // else: who holds the lock, as it noted ("update 1234")
};

// How a start that finds the folder owned goes on.
struct ClaimRules {
  std::string role;  // noted in the lock file: "serve" or "update"
  // Wait while the owner is not (yet) serving, up to this long; zero: do not wait.
  std::chrono::steady_clock::duration waitLimit{};
};

// Takes the folder's lock; when another process holds it, looks for the
// copy serving the folder (runtime_url.txt, then the preferred port) and,
// with a wait limit, keeps trying both until one succeeds. While it waits it
// says so on standard error and in the log, once. Fails when the lock file
// cannot be opened or the wait runs out.
Result<FolderClaim> claimDataFolder(const DataDirectory& where, const ClaimRules& rules);

// The address of a copy of this program serving the data folder, by the
// address it recorded or on the preferred port; empty when none answers.
std::string runningInstanceURL(const std::string& dataDir, const std::string& instanceID);

inline constexpr int kPreferredPort = 8765;

}  // namespace orvanta
