#pragma once

#include <string>
#include <utility>

#include "core/context.hpp"
#include "core/error.hpp"
#include "ideamatch/local_ai_assets.hpp"
#include "ideamatch/local_ai_records.hpp"

namespace orvanta {

struct App;

// The local AI files' status as the page shows it. Takes localAIMu briefly;
// the caller may hold mu.
localAIStatus getLocalAIStatus(App& app);

// Whether the local AI files are present and verified, with the reason when
// they are not.
std::pair<bool, std::string> localAIReadyOnDisk(App& app);

// Starts downloading and verifying the local AI files on a task of its own,
// with a 12-minute deadline; false when an installation already runs or,
// unless forced, the files are in place. A started one reads as installing
// at once.
bool startLocalAIInstall(App& app, bool force);

// The installation itself: downloads what is missing, too small or of the
// wrong digest (everything when forced or when installed.json names other
// files), then writes installed.json. localAIInstalling is set meanwhile.
Status ensureLocalAIAssets(App& app, const Context& ctx, bool force);

// Replaces the installation's progress record under localAIMu.
void setLocalAIProgress(App& app, const localAIInstallProgress& progress);

// The digest of a file, remembered by its size, modification time and inode
// so that a repeated check of an unchanged file costs no hashing.
Result<std::string> cachedSha256File(const std::string& path);
// Benchmarks only: forgets every remembered digest.
void clearLocalAIDigestCache();

}  // namespace orvanta
