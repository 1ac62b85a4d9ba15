#pragma once

// Downloading one local AI file and the progress records of an installation.

#include <cstdint>
#include <string>

#include "core/context.hpp"
#include "core/error.hpp"
#include "core/expected.hpp"
#include "ideamatch/local_ai_assets.hpp"
#include "ideamatch/local_ai_records.hpp"

namespace orvanta {

struct App;

// What went wrong with a download, as far as the user can act on it.
enum class LocalAIFailureKind {
  NoConnection,  // the host could not be reached (no network, name not found, refused)
  NoAnswer,      // the host did not answer in time
  Broken,        // the connection failed midway
  Refused,       // the host answered with an error status
  Damaged,       // the file arrived too small or with the wrong digest
  TooSlow,       // the installation's deadline passed
  Stopped,       // the installation was cancelled
  NotSaved,      // the file could not be written into the model folder
};

// A failed download: the technical error, which goes to the log, and its
// kind, which the page's sentence is made of.
struct LocalAIDownloadFailure {
  Error cause;
  LocalAIFailureKind kind = LocalAIFailureKind::Broken;
  bool modelHost = true;  // the model hub, else the runtime's package host
  int httpStatus = 0;     // for Refused
};

// The sentence the AI box shows: what failed and what to do, in plain words
// ("The built-in AI files could not be downloaded: no connection to the model
// host. Repair AI tries again.").
std::string localAIFailureMessage(const LocalAIDownloadFailure& failure);

// Downloads one row into the model folder through a ".download" temporary
// that becomes the file only when whole, large enough and of the right
// digest; a failure deletes the temporary. Publishes the file's progress.
Expected<void, LocalAIDownloadFailure> downloadLocalAIAsset(App& app, const Context& ctx,
                                                            const std::string& dir,
                                                            const localAIAsset& row, int index,
                                                            int count);

// The progress records: when an installation begins, when a file's response
// arrived, while it is written, once its body ended, and at the end. total
// is the file's expected size.
localAIInstallProgress localAIProgressStarting(int count);
localAIInstallProgress localAIProgressArrived(const std::string& name, int index, int count,
                                              std::int64_t total);
localAIInstallProgress localAIProgressWriting(const std::string& name, int index, int count,
                                              std::int64_t bytes, std::int64_t total);
localAIInstallProgress localAIProgressVerifying(const std::string& name, int index, int count,
                                                std::int64_t bytes, std::int64_t total);
localAIInstallProgress localAIProgressReady(int count);

}  // namespace orvanta
