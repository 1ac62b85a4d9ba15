/*
 * Keeps two API keys in process memory, with a file for each in the data folder. Writes to the
 * memory copy go through setConfiguredKey, which trims the value. Loading fills only an empty
 * slot, so a key seeded from the environment beforehand wins over the stored file. Saving changes
 * the disk first and memory only once that has succeeded.
 */
#include "core/api_keys.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/state_store.hpp"
#include "core/text.hpp"
#include "platform/platform.hpp"

namespace orvanta {
namespace fs = std::filesystem;

namespace {
std::mutex keysMu;
std::string keys[2];

// The reference points into shared storage, so callers must hold keysMu for as long as they use
// it.
std::string& slot(ApiKey key) { return keys[key == ApiKey::OpenAlex ? 0 : 1]; }

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes the whole content to a new file of mode 0600 and renames it over
// the target, so a key file is never readable by others, not even briefly.
Status writePrivateFile(const fs::path& target, const std::string& content) {
  // mkostemp creates the file with mode 0600.
  std::string tmp = tempFileTemplate(target.string());
  // mkostemp fills in the name inside tmp, so the later rename and unlink act on the real file.
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fail(errnoText("open " + tmp));
  size_t done = 0;
  while (done < content.size()) {
    ssize_t w = ::write(fd, content.data() + done, content.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  // Synced before the rename, so the target's name does not come to stand for content still
  // unwritten on disk.
  bool ok = done == content.size() && ::fsync(fd) == 0;
  // close stands first so that it runs even when ok is already false.
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return fail(errnoText("write " + tmp));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    // The message is built before unlink, which may overwrite errno.
    Error e(errnoText("rename " + tmp));
    ::unlink(tmp.c_str());
    return fail(e);
  }
  return {};
}

Status ensurePrivateFolder(const fs::path& dir) {
  std::error_code ec;
  if (fs::exists(dir, ec)) return {};
  // Missing parents get default permissions; only the last folder is made with 0700. An error here
  // is left to show up as the mkdir failing.
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(errnoText("mkdir " + dir.string()));
  return {};
}
}  // namespace

const char* apiKeyEnvironmentName(ApiKey key) {
  return key == ApiKey::OpenAlex ? "OPENALEX_API_KEY" : "OPENAI_API_KEY";
}

const char* apiKeyFileName(ApiKey key) {
  return key == ApiKey::OpenAlex ? "openalex_api_key.txt" : "openai_api_key.txt";
}

std::string configuredKey(ApiKey key) {
  std::lock_guard lock(keysMu);
  return slot(key);
}

void setConfiguredKey(ApiKey key, const std::string& value) {
  std::string trimmed = trimSpace(value);
  std::lock_guard lock(keysMu);
  slot(key) = trimmed;
}

std::string configuredOpenAlexKey() { return configuredKey(ApiKey::OpenAlex); }
std::string configuredOpenAIKey() { return configuredKey(ApiKey::OpenAI); }

void seedKeysFromEnvironment() {
  for (ApiKey key : {ApiKey::OpenAlex, ApiKey::OpenAI}) {
    const char* value = std::getenv(apiKeyEnvironmentName(key));
    // An unset variable clears the slot.
    setConfiguredKey(key, value ? value : "");
  }
}

void loadStoredKey(const std::string& dataDir, ApiKey key) {
  if (!configuredKey(key).empty()) return;
  // Binary, so unprotectSecret gets the bytes exactly as they were saved.
  std::ifstream in(fs::path(dataDir) / apiKeyFileName(key), std::ios::binary);
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  setConfiguredKey(key, platform::unprotectSecret(ss.str()));
}

Status saveKey(const std::string& dataDir, ApiKey key, const std::string& value) {
  fs::path file = fs::path(dataDir) / apiKeyFileName(key);
  if (value.empty()) {
    // A key file that stays would be loaded again at the next start.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      return fail(errnoText("remove " + file.string()));
    }
    setConfiguredKey(key, "");
    return {};
  }
  if (auto ok = ensurePrivateFolder(dataDir); !ok) return ok;
  if (auto ok = writePrivateFile(file, platform::protectSecret(value)); !ok) return ok;
  setConfiguredKey(key, value);
  return {};
}

}  // namespace orvanta
