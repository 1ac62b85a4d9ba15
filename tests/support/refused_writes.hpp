#pragma once

// A folder that refuses writes while this object lives: mode 0555 and, when
// the tests run as root (whom modes do not stop), this process's effective
// user becomes nobody meanwhile. refusing() tells whether it took effect.

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace orvanta::test_support {

class RefusedWrites {
 public:
  explicit RefusedWrites(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::filesystem::permissions(dir_, std::filesystem::perms(0555));
    if (::geteuid() == 0) asNobody_ = ::seteuid(kNobody) == 0;
  }
  ~RefusedWrites() { lift(); }
  RefusedWrites(const RefusedWrites&) = delete;
  RefusedWrites& operator=(const RefusedWrites&) = delete;

  // Whether a file can no longer be created in the folder.
  bool refusing() const {
    std::filesystem::path probe = dir_ / ".write-probe";
    bool created = static_cast<bool>(std::ofstream(probe));
    if (created) std::filesystem::remove(probe);
    return !created;
  }

  // Writes are allowed again.
  void lift() {
    if (asNobody_ && ::seteuid(0) == 0) asNobody_ = false;
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms(0755), ec);
  }

 private:
  static constexpr uid_t kNobody = 65534;
  std::filesystem::path dir_;
  bool asNobody_ = false;
};

}  // namespace orvanta::test_support
