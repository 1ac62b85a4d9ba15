/*
 * Gives a test a private directory under the system temp path, plus helpers that write and read
 * whole files as raw bytes, so archive content comes back unchanged. The folder lives only as long
 * as its TempDir object, so a path taken from it must not outlive that object.
 */
#pragma once

// A fresh folder per test, removed with everything in it afterwards.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvanta::testing {

class TempDir {
 public:
  TempDir() {
    static int counter = 0;
    // The process id keeps test programs running at once apart, the counter keeps objects within
    // one process apart: process 41 gets orvanta-test-41-0, then orvanta-test-41-1.
    path_ = std::filesystem::temp_directory_path() /
            ("orvanta-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so a killed run may have left a folder of this name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& content) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace orvanta::testing
