/*
 * Pins down how faculty research text is cleaned: user text is tidied and cut, while declared text
 * also loses contact lines, titles, repeats, navigation menus and long passages without a research
 * domain. Each test hands a string to one function and compares the result, so the tests share no
 * state and need no order. Limits count bytes, and the inputs are sized to sit close to them.
 */
#include "roster/faculty_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/text.hpp"

namespace orvanta {
namespace {

TEST(SanitizeUserResearch, OneLinePerTopicJoinedWithBars) {
  EXPECT_EQ(sanitizeUserResearch("Robotics<br>Machine   learning\r\n\nControl"),
            "Robotics | Machine learning | Control");
  EXPECT_EQ(sanitizeUserResearch("  <p> </p> "), "");
}

TEST(SanitizeUserResearch, CutsAt5000BytesOnAWholeCharacter) {
  std::string text(4999, 'a');
  text += "\u00E9\u00E9";  // two bytes each: the first one straddles the limit
  std::string out = sanitizeUserResearch(text);
  // The limit falls inside the first two-byte character, so the cut backs up to 4999 bytes.
  EXPECT_EQ(out, std::string(4999, 'a'));
  EXPECT_EQ(sanitizeUTF8(out), out);
}

TEST(SanitizeDeclaredResearch, DropsContactLinesTitlesAndRepeats) {
  // The last piece repeats the first in another case, and the first spelling is the one kept.
  EXPECT_EQ(sanitizeDeclaredResearch("Robotics; Office: 123 Hall | Professor of X | robotics"),
            "Robotics");
  EXPECT_EQ(sanitizeDeclaredResearch("Soil physics | jo@qru.edu | ann@agcenter.qru.edu | "
                                     "Google Scholar | Phone 555 | Hydrology"),
            "Soil physics | Hydrology");
  // "directory" holds "director": such a piece reads as a title line.
  EXPECT_EQ(sanitizeDeclaredResearch("Staff directory; Wetlands"), "Wetlands");
}

// Pieces of 99 bytes plus " | " give texts of a chosen length with no
// research domain in them.
std::string fillerOf(std::size_t pieces) {
  std::string out;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (!out.empty()) out += " | ";
    std::string piece = "zzz" + std::to_string(i);
    piece.resize(99, 'q');
    out += piece;
  }
  return out;
}

TEST(SanitizeDeclaredResearch, LongTextsNeedAResearchDomain) {
  std::string short500 = fillerOf(5);  // 507 bytes
  EXPECT_EQ(sanitizeDeclaredResearch(short500.substr(0, 500)), short500.substr(0, 500));
  std::string long800 = fillerOf(8);
  ASSERT_GT(long800.size(), 800u);
  // Eight pieces and seven bars make 8 * 99 + 7 * 3 = 813 bytes, and the whole text is dropped,
  // not shortened.
  EXPECT_EQ(sanitizeDeclaredResearch(long800), "");
  std::string withDomain = "machine learning | " + long800;
  // The domain adds 19 bytes to the 813, and 832 is under 1200, so the text must come back
  // complete.
  EXPECT_EQ(sanitizeDeclaredResearch(withDomain), cutToBytes(withDomain, 1200));
}

TEST(SanitizeDeclaredResearch, CutsAt1200BytesOnAWholeCharacter) {
  std::string text = "machine learning " + std::string(1182, 'a') + "\u00E9\u00E9";
  ASSERT_EQ(text.size(), 1203u);
  std::string out = sanitizeDeclaredResearch(text);
  // 17 + 1182 = 1199 bytes come before the first accented character, which a cut at 1200 would
  // split.
  EXPECT_EQ(out.size(), 1199u);
  EXPECT_EQ(sanitizeUTF8(out), out);
}

TEST(LooksLikeQRUNavigationBlob, NeedsThreePhrases) {
  EXPECT_TRUE(looksLikeQRUNavigationBlob(
      "Skip to main content\n<a>Future   Students</a> ... Privacy Statement"));
  EXPECT_FALSE(looksLikeQRUNavigationBlob("Skip to main content | Future Students"));
  EXPECT_TRUE(looksLikeQRUNavigationBlob("Search qru.edu · About the College · News & Alumni"));
  EXPECT_FALSE(looksLikeQRUNavigationBlob(""));
  EXPECT_EQ(sanitizeDeclaredResearch("Skip to main content | future students | privacy statement"),
            "");
}

TEST(IsTitleLine, PlainSubstrings) {
  EXPECT_TRUE(isTitleLine("Associate PROFESSOR"));
  EXPECT_TRUE(isTitleLine("Professional in Residence"));
  EXPECT_TRUE(isTitleLine("Campus directory"));
  EXPECT_FALSE(isTitleLine("Power electronics"));
}

}  // namespace
}  // namespace orvanta
