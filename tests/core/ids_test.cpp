/*
 * Pins the text of ids and digests to fixed values, so a change in joining, hashing or truncation
 * fails here.
 */
#include "core/ids.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta {
namespace {

TEST(StableID, FirstEightBytesOfSHA1OfPartsJoinedByBar) {
  EXPECT_EQ(stableID({"a", "b"}), "9abe6de24a871364");
  // A bar inside a part is not escaped, so this single part gives the same id as "a" and "b".
  EXPECT_EQ(stableID({"a|b"}), "9abe6de24a871364");
  EXPECT_EQ(stableID({""}), "da39a3ee5e6b4b0d");
  EXPECT_EQ(stableID(std::initializer_list<std::string_view>{}), "da39a3ee5e6b4b0d");
  EXPECT_EQ(stableID({"ORVANTA", "x", ""}), "447b313b36ef506b");
  std::vector<std::string> parts = {"café", "ünï"};
  EXPECT_EQ(stableID(parts), "dc8aed9920d5c63e");
}

TEST(Digests, FullHex) {
  EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace orvanta
