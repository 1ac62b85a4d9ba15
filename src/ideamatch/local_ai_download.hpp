#pragma once

// Downloading one local AI file and the progress records of an installation.

#include <cstdint>
#include <string>

#include "core/context.hpp"
#include "core/error.hpp"
#include "ideamatch/local_ai_assets.hpp"
#include "ideamatch/local_ai_records.hpp"

namespace orvanta {

struct App;

// Downloads one row into the model folder through a ".download" temporary
// that becomes the file only when whole, large enough and of the right
// digest; a failure deletes the temporary. Publishes the file's progress.
Status downloadLocalAIAsset(App& app, const Context& ctx, const std::string& dir,
                            const localAIAsset& row, int index, int count);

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
