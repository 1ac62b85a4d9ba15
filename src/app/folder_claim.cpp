/*
 * Decides whether this process may own a data folder. claimDataFolder repeats two attempts, the
 * lock and then a probe for a serving copy through runningInstanceURL, until one succeeds or the
 * wait limit passes. Success hands back either the lock or an address, never both.
 */
#include "app/folder_claim.hpp"

#include <cstdio>
#include <thread>

#include "app/load_app.hpp"
#include "core/instance_check.hpp"
#include "core/log.hpp"
#include "core/runtime_files.hpp"

namespace orvanta {
namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(200);

void tellWaiting(const DataDirectory& where, const std::string& owner) {
  std::string who = owner.empty() ? "" : " (" + owner + ")";
  std::string message = owner.starts_with("update")
                            ? "ORVANTA is waiting for the scheduled update" + who +
                                  " to finish with the data folder " + where.dataDir
                            : "ORVANTA is waiting for the other ORVANTA process" + who +
                                  " that holds the data folder " + where.dataDir;
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  ORV_LOG("{}", message);
}

}  // namespace

std::string runningInstanceURL(const std::string& dataDir, const std::string& instanceID) {
  std::string recorded = readRuntimeURL(dataDir);
  // A recorded address can outlive the process that wrote it, so it counts only when the instance
  // answering there matches instanceID; the preferred port must pass the same test.
  if (!recorded.empty() && runningInstanceMatches(recorded, instanceID)) return recorded;
  std::string preferred = loopbackBaseURL(kPreferredPort);
  if (runningInstanceMatches(preferred, instanceID)) return preferred;
  return {};
}

Result<FolderClaim> claimDataFolder(const DataDirectory& where, const ClaimRules& rules) {
  const std::string instanceID = instanceIDFor(where);
  const auto deadline = std::chrono::steady_clock::now() + rules.waitLimit;
  bool told = false;
  for (;;) {
    auto lock = DataFolderLock::tryTake(where.dataDir, rules.role);
    // Two levels of result: an error here ends the claim, while a value holding no lock means
    // another process has it and the loop goes on.
    if (!lock) return fail(lock.error().wrap("could not lock the data folder"));
    if (*lock) return FolderClaim{.lock = std::move(*lock)};
    if (std::string url = runningInstanceURL(where.dataDir, instanceID); !url.empty()) {
      return FolderClaim{.servingURL = url};
    }
    std::string owner = dataFolderOwner(where.dataDir);
    // Checked after both attempts, so even a zero limit makes one full pass. Zero then returns the
    // owner as an ordinary result, while a positive limit that runs out is an error.
    if (std::chrono::steady_clock::now() >= deadline) {
      if (rules.waitLimit == std::chrono::steady_clock::duration::zero()) {
        return FolderClaim{.owner = owner};
      }
      return fail("the data folder " + where.dataDir +
                  " is still in use by another ORVANTA process (" +
                  (owner.empty() ? "unknown" : owner) + ")");
    }
    if (!told) tellWaiting(where, owner);
    told = true;
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace orvanta
