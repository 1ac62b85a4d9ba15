#include "ideamatch/local_ai.hpp"

#include <filesystem>
#include <mutex>

#include "core/app.hpp"

namespace orvanta {

// The model files are not installed by this version yet: the status reports
// them missing and an installation never starts.

namespace {
std::string modelFolder(const App& app) {
  return (std::filesystem::path(app.dataDir) / "ai").string();
}

localAIStatus withProgress(localAIStatus s, const localAIInstallProgress& p) {
  s.Phase = p.Phase;
  s.CurrentAsset = p.CurrentAsset;
  s.AssetIndex = p.AssetIndex;
  s.AssetCount = p.AssetCount;
  s.BytesDone = p.BytesDone;
  s.BytesTotal = p.BytesTotal;
  s.AssetPercent = p.AssetPercent;
  s.OverallPercent = p.OverallPercent;
  return s;
}
}  // namespace

std::pair<bool, std::string> localAIReadyOnDisk(App&) {
  return {false, "Local AI model files are not installed"};
}

localAIStatus getLocalAIStatus(App& app) {
  localAIStatus s;
  localAIInstallProgress progress;
  std::string installError;
  {
    std::lock_guard lock(app.localAIMu);
    s.Installing = app.localAIInstalling;
    installError = app.localAIError;
    progress = app.localAIProgress;
  }
  s.ModelID = "orvanta-minilm-l6-v2-int8-1";
  s.Model = "ORVANTA MiniLM-L6-v2 INT8";
  s.Version = "1.0";
  s.Runtime = "ONNX Runtime Web 1.27.0";
  s.DownloadMB = 37;
  auto [ready, reason] = localAIReadyOnDisk(app);
  s.Ready = ready;
  s.Error = reason.empty() ? installError : reason;
  s.DataDir = modelFolder(app);
  return withProgress(std::move(s), progress);
}

bool startLocalAIInstall(App&, bool) { return false; }

}  // namespace orvanta
