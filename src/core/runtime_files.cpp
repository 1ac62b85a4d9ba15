/*
 * Leaves small files in the data folder that tell where the server can be reached. While it
 * serves, the URL file, the shortcut and the note carry the base URL; once it stops, the URL file
 * is removed and the shortcut leads to a rewritten note. Reading the URL back gives an empty
 * string when the file is missing or blank.
 */
#include "core/runtime_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/url.hpp"

namespace orvanta {
namespace fs = std::filesystem;

std::string loopbackBaseURL(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

bool writeTextFile(const std::string& path, const std::string& content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  // write may take fewer bytes than asked, so each round goes on from what is already done.
  while (done < content.size()) {
    ssize_t w = ::write(fd, content.data() + done, content.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  // close stands first so that the descriptor is released even after a failed write; its own error
  // counts as a failure too.
  return ::close(fd) == 0 && done == content.size();
}

namespace {

std::string internetShortcut(const std::string& url) {
  return "[InternetShortcut]\r\nURL=" + url + "\r\n";
}

// The file: URL of a path, made absolute, each segment escaped.
std::string fileURL(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  std::string url = "file://";
  for (const fs::path& segment : (ec ? path : absolute).relative_path()) {
    url += "/" + pathEscape(segment.string());
  }
  return url;
}

std::string stoppedNote(const std::string& exePath) {
  if (exePath.empty()) return "Orvanta has stopped.\nTo start it again, run the Orvanta program.\n";
  return "Orvanta has stopped.\nTo start it again, run:\n" + exePath + "\n";
}

}  // namespace

void writeRuntimeFiles(const std::string& dataDir, const std::string& baseURL) {
  fs::path dir(dataDir);
  writeTextFile((dir / kRuntimeURLFile).string(), baseURL);
  writeTextFile((dir / kShortcutFile).string(), internetShortcut(baseURL));
  writeTextFile((dir / kOpenNoteFile).string(), "Orvanta is running at:\n" + baseURL + "\n");
}

void cleanupRuntimeFiles(const std::string& dataDir) {
  std::error_code ec;
  // With ec passed, a failed removal does not throw, and a file that is already gone is no error.
  fs::remove(fs::path(dataDir) / kRuntimeURLFile, ec);
}

void writeStoppedRuntimeFiles(const std::string& dataDir, const std::string& exePath) {
  cleanupRuntimeFiles(dataDir);
  fs::path note = fs::path(dataDir) / kOpenNoteFile;
  writeTextFile(note.string(), stoppedNote(exePath));
  writeTextFile((fs::path(dataDir) / kShortcutFile).string(), internetShortcut(fileURL(note)));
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
  // last is the index of the final kept character, hence the + 1.
  return text.substr(first, last - first + 1);
}

}  // namespace orvanta
