#include "core/runtime_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvanta {
namespace fs = std::filesystem;

std::string loopbackBaseURL(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

bool writeTextFile(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < content.size()) {
    ssize_t w = ::write(fd, content.data() + done, content.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  return ::close(fd) == 0 && done == content.size();
}

void writeRuntimeFiles(const std::string& dataDir, const std::string& baseURL) {
  fs::path dir(dataDir);
  writeTextFile((dir / kRuntimeURLFile).string(), baseURL);
  writeTextFile((dir / kShortcutFile).string(), "[InternetShortcut]\r\nURL=" + baseURL + "\r\n");
  writeTextFile((dir / kOpenNoteFile).string(), "Orvanta is running at:\n" + baseURL + "\n");
}

void cleanupRuntimeFiles(const std::string& dataDir) {
  std::error_code ec;
  fs::remove(fs::path(dataDir) / kRuntimeURLFile, ec);
}

std::string readRuntimeURL(const std::string& dataDir) {
  std::ifstream in(fs::path(dataDir) / kRuntimeURLFile, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // The file holds a URL written by this program: ASCII white space is all
  // there is to trim.
  auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n\v\f");
  return text.substr(first, last - first + 1);
}

}  // namespace orvanta
