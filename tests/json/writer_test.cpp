/*
 * Checks the exact text that the JSON output routines append. Strings and doubles run through
 * tables of input and expected output, with a fresh output string per row. The last test follows
 * bytes from a Writer's buffer to a sink that accepts one chunk and then refuses.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace orvanta::json {
namespace {

struct QuoteCase {
  const char* name;
  std::string in;
  std::string want;
};

TEST(AppendQuoted, EscapesAndRepairs) {
  // The control-character row passes a length of 3 because its last byte is NUL, which would
  // otherwise end the string. The cut sequence is split into two literals, since a joined hex
  // escape would read on into the letter a.
  const QuoteCase cases[] = {
      {"plain", "abc", R"("abc")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"html characters", "<a href='x'>&amp;</a>",
       R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")"},
      {"short control escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {"other control characters", std::string("\x01\x1f\x00", 3), R"("\u0001\u001f\u0000")"},
      {"delete is kept", "\x7f", "\"\x7f\""},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"valid multi-byte kept", "caf\u00e9 \u2192 \U0001F600", "\"caf\u00e9 \u2192 \U0001F600\""},
      {"stray continuation byte", "a\x80z", "\"a\uFFFDz\""},
      {"cut sequence, one U+FFFD per byte",
       "\xE2\x80"
       "a",
       "\"\uFFFD\uFFFDa\""},
      {"overlong slash", "\xC0\xAF", "\"\uFFFD\uFFFD\""},
      {"encoded surrogate", "\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},
      {"truncated at end", "ok\xF0\x9F", "\"ok\uFFFD\uFFFD\""},
  };
  for (const auto& c : cases) {
    std::string out;
    appendQuoted(out, c.in);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(AppendFloat, ShortestFormWithExponentOnlyAtTheEdges) {
  // Magnitude picks the layout: 1e20 is still written out and 1e21 takes an exponent, while
  // 0.000001 stays fixed and 1e-7 does not. NaN and infinity become null, as JSON has no literal
  // for them.
  const struct {
    double in;
    const char* want;
  } cases[] = {
      {0, "0"},
      {5, "5"},
      {-3, "-3"},
      {0.1, "0.1"},
      {0.25, "0.25"},
      {1.0 / 3, "0.3333333333333333"},
      {123456789, "123456789"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.25e-10, "1.25e-10"},
      {-2.5e-8, "-2.5e-8"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendFloat(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

// From 2^53 on, the fixed layout must still use the shortest digits that read
// back, not the binary value's exact digits. The digits are those of Python's
// repr (json.dumps) for the same values; the layout is ours.
TEST(AppendFloat, LargeAndTinyValuesUseTheShortestDigits) {
  // 2^60 is exactly 1152921504606846976, but 1152921504606847 followed by three zeros reads back
  // as the same double, so those zeros are padding.
  const struct {
    double in;
    const char* want;
  } cases[] = {
      {9007199254740992.0, "9007199254740992"},     // 2^53
      {9007199254740994.0, "9007199254740994"},     // 2^53 + 2
      {-9007199254740994.0, "-9007199254740994"},
      {1152921504606846976.0, "1152921504606847000"},  // 2^60
      {1.2345678901234567e17, "123456789012345660"},
      {-7.7825e20, "-778250000000000000000"},
      {9.999999999999999e20, "999999999999999900000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {1.0000000000000001e21, "1.0000000000000001e+21"},
      {1e-6, "0.000001"},
      {1.5e-6, "0.0000015"},
      {9.99999e-7, "9.99999e-7"},
      {9.5367431640625e-07, "9.5367431640625e-7"},  // 2^-20
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    std::string out;
    appendFloat(out, c.in);
    EXPECT_EQ(out, c.want) << c.want;
  }
}

TEST(Writer, HandsOverChunksAndReportsAFailedFlush) {
  std::string buffer;
  std::string received;
  int calls = 0;
  Writer w(
      buffer,
      [&](std::string_view chunk) {
        received.append(chunk);
        // Accepts the first chunk (1 < 2) and refuses the second (2 < 2), which is what finish()
        // reports below.
        return ++calls < 2;
      },
      4);
  w.string("abcdef");
  w.maybeFlush();
  EXPECT_EQ(received, R"("abcdef")");
  EXPECT_TRUE(buffer.empty());
  // Three bytes stay under the limit of 4, so it is finish() that must hand them over.
  w.integer(-42);
  EXPECT_FALSE(w.finish());
  EXPECT_EQ(received, R"("abcdef"-42)");
}

}  // namespace
}  // namespace orvanta::json
