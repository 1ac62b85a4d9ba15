/*
 * Derives the data folder's path from the executable's path and makes the folder by way of its
 * "reports" sub-folder, so one call creates both. Without an executable path the working directory
 * takes its place. When the folder cannot be made, the executable's own directory is returned with
 * a warning.
 */
#include "core/data_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/text.hpp"
#include "platform/platform.hpp"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

bool endsWithExeIgnoringCase(std::string_view name) {
  return name.size() >= 4 && asciiLower(name.substr(name.size() - 4)) == ".exe";
}

std::string currentFolderOrDot() {
  std::error_code ec;
  auto cwd = fs::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

}  // namespace

std::string executablePath() {
  auto path = platform::executablePath();
  if (!path || trimSpace(*path).empty()) return {};
  return fs::path(*path).lexically_normal().string();
}

std::string dataFolderName(std::string_view exeFileName) {
  std::string_view base = exeFileName;
  // "Tool.EXE" gives "Tool_data"; a bare ".exe" leaves nothing and gives "Orvanta_data".
  if (endsWithExeIgnoringCase(base)) base.remove_suffix(4);
  std::string name = trimSpace(base).empty() ? std::string("Orvanta") : std::string(base);
  return name + "_data";
}

Status makeFolders(const std::string& path) {
  fs::path target = fs::path(path).lexically_normal();
  fs::path partial;
  for (const auto& part : target) {
    // The path grows part by part: "/a/b" tries "/a", then "/a/b". Folders made before a failure
    // stay.
    partial /= part;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (::mkdir(partial.c_str(), 0755) == 0) continue;
    // Saved at once, since the stat call below may overwrite errno.
    int err = errno;
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    if (err == EEXIST && ::stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // Something other than a folder holds the name; "File exists" would hide that from the user.
    if (err == EEXIST) err = ENOTDIR;
    return fail("mkdir " + partial.string() + ": " + std::strerror(err));
  }
  return {};
}

std::string dataDirectoryPathFor(const std::string& exePath) {
  if (exePath.empty()) return (fs::path(currentFolderOrDot()) / "Orvanta_data").string();
  fs::path exe(exePath);
  return (exe.parent_path() / dataFolderName(exe.filename().string())).string();
}

DataDirectory resolveDataDirectoryFor(const std::string& exePath) {
  std::string dir = dataDirectoryPathFor(exePath);
  if (exePath.empty()) {
    (void)makeFolders((fs::path(dir) / "reports").string());
    return {dir, "", "Executable path could not be resolved; using current working directory"};
  }
  std::string exeDir = fs::path(exePath).parent_path().string();
  auto made = makeFolders((fs::path(dir) / "reports").string());
  if (made) return {dir, exePath, ""};
  return {exeDir, exePath,
          "Could not create portable data folder beside the executable: " + made.error().text() +
              "; using executable directory directly (no external fallback)"};
}

DataDirectory resolveDataDirectory() { return resolveDataDirectoryFor(executablePath()); }

}  // namespace orvanta
