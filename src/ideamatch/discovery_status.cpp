#include "ideamatch/discovery_status.hpp"

#include <cstdlib>
#include <filesystem>

#include "core/app.hpp"
#include "core/text.hpp"

namespace orvanta {
namespace fs = std::filesystem;

namespace {
constexpr const char* kFolderName = "ORVANTA_Funding_Intelligence_data";

fs::path workingFolder() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path(".") : cwd;
}
}  // namespace

std::string fundingIntelligenceDir(const App& app) {
  const char* env = std::getenv("ORVANTA_FUNDING_INTELLIGENCE_DIR");
  if (std::string dir = trimSpace(env ? env : ""); !dir.empty()) {
    return fs::path(dir).lexically_normal().string();
  }
  if (!trimSpace(app.exePath).empty()) {
    return (fs::path(app.exePath).parent_path() / kFolderName).string();
  }
  return (workingFolder() / kFolderName).string();
}

discoveryIndexStatus getDiscoveryIndexStatus(const App& app) {
  discoveryIndexStatus s;
  s.Status = "not-available";
  // The folder is named the way this system writes paths.
  s.Message = "Funded Project Discovery requires " +
              (fs::path(kFolderName) / "discovery_index").string() +
              " beside the ORVANTA executable.";
  s.DataDir = fundingIntelligenceDir(app);
  s.IndexDir = (fs::path(s.DataDir) / "discovery_index").string();
  return s;
}

}  // namespace orvanta
