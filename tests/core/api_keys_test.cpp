/*
 * Takes API keys through saving, loading and clearing against a real folder on disk. A key lives
 * in two places: a process-wide setting, which the configured...Key functions read, and a text
 * file per key in the data folder. The setting outlives a single test, so the fixture blanks it
 * before each one. A test that wants to prove a load came from the file must blank it again first.
 */
#include "core/api_keys.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace orvanta {
namespace {
namespace fs = std::filesystem;

class ApiKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two runs of the test program at the same time apart. The folder itself
    // is left uncreated, so saveKey has to make it.
    dir_ = fs::temp_directory_path() / ("orvanta-keys-" + std::to_string(::getpid())) / "data";
    fs::remove_all(dir_.parent_path());
    setConfiguredKey(ApiKey::OpenAlex, "");
    setConfiguredKey(ApiKey::OpenAI, "");
  }
  void TearDown() override { fs::remove_all(dir_.parent_path()); }
  fs::path dir_;
};

TEST_F(ApiKeysTest, SavedKeyIsPrivateAndLoadsBack) {
  ASSERT_TRUE(saveKey(dir_.string(), ApiKey::OpenAI, "sk-test").has_value());
  EXPECT_EQ(configuredOpenAIKey(), "sk-test");
  struct stat folder {
  }, file{};
  ASSERT_EQ(::stat(dir_.c_str(), &folder), 0);
  ASSERT_EQ(::stat((dir_ / "openai_api_key.txt").c_str(), &file), 0);
  // The mask drops the file type bits, leaving the permissions.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  // Nothing else, such as a temporary file, stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  setConfiguredKey(ApiKey::OpenAI, "");
  loadStoredKey(dir_.string(), ApiKey::OpenAI);
  EXPECT_EQ(configuredOpenAIKey(), "sk-test");
}

TEST_F(ApiKeysTest, ConfiguredKeyWinsOverTheStoredOne) {
  ASSERT_TRUE(saveKey(dir_.string(), ApiKey::OpenAlex, "stored").has_value());
  // Setting a key trims spaces and line feeds around it. A non-empty setting then makes the load
  // below leave it as it is.
  setConfiguredKey(ApiKey::OpenAlex, "  from-env \n");
  EXPECT_EQ(configuredOpenAlexKey(), "from-env");
  loadStoredKey(dir_.string(), ApiKey::OpenAlex);
  EXPECT_EQ(configuredOpenAlexKey(), "from-env");
}

TEST_F(ApiKeysTest, EmptyKeyRemovesFileAndSetting) {
  ASSERT_TRUE(saveKey(dir_.string(), ApiKey::OpenAlex, "abc").has_value());
  // Saving an empty key is a successful removal, not an error.
  ASSERT_TRUE(saveKey(dir_.string(), ApiKey::OpenAlex, "").has_value());
  EXPECT_FALSE(fs::exists(dir_ / "openalex_api_key.txt"));
  EXPECT_EQ(configuredOpenAlexKey(), "");
}

TEST_F(ApiKeysTest, PlainTextFileOfAnEarlierVersionIsRead) {
  fs::create_directories(dir_);
  std::ofstream(dir_ / "openalex_api_key.txt") << "  plain-key\n";
  loadStoredKey(dir_.string(), ApiKey::OpenAlex);
  EXPECT_EQ(configuredOpenAlexKey(), "plain-key");
}

TEST_F(ApiKeysTest, WriteFailureLeavesTheSettingAlone) {
  // A data folder path that is a file cannot take the key file, even as root.
  fs::create_directories(dir_.parent_path());
  std::ofstream(dir_) << "not a folder";
  setConfiguredKey(ApiKey::OpenAI, "old");
  EXPECT_FALSE(saveKey(dir_.string(), ApiKey::OpenAI, "new").has_value());
  EXPECT_EQ(configuredOpenAIKey(), "old");
}

}  // namespace
}  // namespace orvanta
