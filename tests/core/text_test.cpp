/*
 * Pins the text helpers to exact output bytes, from HTML stripping and normalizing to UTF-8
 * decoding, cutting and quoting. Tables of cases run through one loop with EXPECT_EQ, so a failing
 * row is reported with its name or key value and the later rows still run. The tests share no
 * state and can run in any order. Where a letter such as b or c follows a byte escape, the literal
 * is split in two, because the compiler would otherwise read that letter as a further hex digit.
 */
#include "core/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvanta {
namespace {

// input and want are std::string, not C strings, so that a row can carry a NUL byte:
// other_controls in the QuoteText test passes the length 3 to keep its leading \x00.
struct TextCase {
  const char* name;
  std::string input;
  std::string want;
};

// Block tags, br and link end a line, while inline tags leave a blank. A script goes with its
// contents, so the <p> inside the quoted string opens no line. In the nbsp row the no-break spaces
// at both ends are trimmed, the one between x and y stays as C2 A0, and the blank-tab-blank run
// before z shrinks to one blank.
TEST(StripHTML, BlocksBecomeLinesAndScriptsVanish) {
  const TextCase cases[] = {
      {"paragraph_script_br", "<p>First  para</p><script>var x = '<p>';</script>after<br/>next",
       "First para\nafter\nnext"},
      {"style_dropped", "<STYLE type=x>p { color: red }</STYLE><Div>Body</Div>", "Body"},
      {"pre_and_link_break_lines", "one<pre>two</pre><link rel=x>three", "one\ntwo\nthree"},
      {"inline_tags_become_blanks", "a<b>bold</b>c<span>d</span>", "a bold c d"},
      {"entities_decoded", "Fish &amp; Chips &lt;3", "Fish & Chips <3"},
      {"nbsp_trimmed_at_ends_kept_inside", "&nbsp; x&nbsp;y \t z &nbsp;", "x\xC2\xA0y z"},
      {"blank_lines_dropped", "<li> </li><li>\t</li><li>item</li>", "item"},
      {"multiline_script", "<script>\nline1\nline2\n</script>kept", "kept"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stripHTML(c.input), c.want) << c.name;
}

// Unlike stripHTML, this turns an inner no-break space into a plain blank and keeps a line feed
// from the input. In the first row </b> becomes a blank that stays before the line feed, giving
// "one \ntwo".
TEST(CleanText, CollapsesBlanksKeepsLineFeeds) {
  const TextCase cases[] = {
      {"line_feed_kept", "<b>one</b>\ntwo", "one \ntwo"},
      {"two_blanks_to_one", "a  b", "a b"},
      {"nbsp_to_blank",
       "a&nbsp;b\xC2\xA0"
       "c",
       "a b c"},
      {"trimmed", "  <i>x</i>  ", "x"},
      {"entity", "R&amp;D", "R&D"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanText(c.input), c.want) << c.name;
}

// norm drops what is neither letter nor digit, while slug turns each run of it into one hyphen and
// leaves none at the ends: "Ph.D." gives "phd" and "ph-d". Input with no letters or digits gives
// an empty string from both, so distinct names can share that result.
TEST(NormAndSlug, KeepLettersAndDigitsOfAnyScript) {
  struct Case {
    const char* name;
    std::string input, wantNorm, wantSlug;
  };
  const Case cases[] = {
      {"degree", "Ph.D.", "phd", "ph-d"},
      {"greeting", "  Hello, World!  ", "helloworld", "hello-world"},
      {"only_punctuation", "!!!", "", ""},
      {"accents_and_greek", "Ünïversité ΑΒΓ-2", "ünïversitéαβγ2", "ünïversité-αβγ-2"},
      {"arabic_digits_kept", "R\xD9\xA3 x", "r\xD9\xA3x", "r\xD9\xA3-x"},
      {"invalid_bytes_separate",
       "a\xFF"
       "b",
       "ab", "a-b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(norm(c.input), c.wantNorm) << c.name;
    EXPECT_EQ(slug(c.input), c.wantSlug) << c.name;
  }
}

// Entries are trimmed before they are compared, the first occurrence sets the order, and case
// counts: " a" and "a" merge, "A" stays.
TEST(UniqueStrings, TrimsDropsEmptiesAndExactRepeats) {
  EXPECT_EQ(uniqueStrings({" a", "a", "", "A"}), (std::vector<std::string>{"a", "A"}));
  EXPECT_EQ(uniqueStrings({"\xC2\xA0x\t", "y", "x", "  "}), (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(uniqueStrings({}).empty());
  // A list past a handful of entries, with short and long repeats.
  std::vector<std::string> many, want;
  for (int i = 0; i < 40; ++i) many.push_back(" entry number " + std::to_string(i % 13) + " ");
  // The 40 entries hold 13 distinct texts, already in order. The four inserted at position 5
  // reduce to a single "x" there, so 14 entries are expected.
  many.insert(many.begin() + 5, {"x", " x", "", "x\t"});
  for (int i = 0; i < 13; ++i) want.push_back("entry number " + std::to_string(i));
  want.insert(want.begin() + 5, "x");
  EXPECT_EQ(uniqueStrings(many), want);
}

TEST(ContainsAny, PlainCaseSensitiveSubstrings) {
  EXPECT_TRUE(containsAny("federal grant", {"state", "grant"}));
  EXPECT_FALSE(containsAny("federal grant", {"Grant"}));
  // An empty needle is a substring of any text and matches; an empty list offers no needle and
  // does not.
  EXPECT_TRUE(containsAny("anything", {""}));
  EXPECT_FALSE(containsAny("anything", std::vector<std::string>{}));
}

TEST(TextBetween, FindsStartIgnoringCaseAndStopsAtEarliestMarker) {
  struct Case {
    const char* name;
    std::string text, start;
    std::vector<std::string> stops;
    std::string want;
  };
  // The result is trimmed and keeps the case of the original text, though markers match in any
  // case. The stop that comes first in the text wins, not the first in the list: STOP2 ends the
  // third row. The Kelvin sign takes three bytes but folds to the one-byte k, so an offset found
  // in lowered text would be wrong in the original.
  const Case cases[] = {
      {"start_in_other_case",
       "Synopsis: Funds research. Deadline: May",
       "SYNOPSIS:",
       {"deadline"},
       "Funds research."},
      {"stop_twice_first_wins", "A: one END two END", "a:", {"END"}, "one"},
      {"earliest_of_markers", "A: x STOP2 y STOP1", "A:", {"STOP1", "STOP2"}, "x"},
      {"no_stop_whole_rest", "A:  rest of it  ", "A:", {"zzz"}, "rest of it"},
      {"missing_start", "nothing here", "A:", {}, ""},
      {"empty_stop_gives_empty", "A: text", "A:", {""}, ""},
      {"non_ascii_letters_fold",
       "\xC3\x89T\xC3\x89: \xC3\xA9t\xC3\xA9 fin",
       "\xC3\xA9t\xC3\xA9:",
       {"FIN"},
       "\xC3\xA9t\xC3\xA9"},
      {"kelvin_sign_longer_than_k", "\xE2\x84\xAA: x. y", "k:", {"."}, "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(textBetween(c.text, c.start, c.stops), c.want) << c.name;
}

TEST(UnicodeUtilities, TrimLowerAndSpaces) {
  EXPECT_EQ(trimSpace("\xE3\x80\x80 \t x y\xC2\xA0\xE2\x80\xA8"), "x y");
  EXPECT_EQ(trimSpace(" \xE2\x80\x8B "), "\xE2\x80\x8B");  // zero-width space is not white space
  EXPECT_EQ(trimSpace("\xFF "), "\xFF");
  // Bytes that are not valid UTF-8 pass through lowering unchanged, as \xFF does here; asciiLower
  // also leaves the non-ASCII À alone.
  EXPECT_EQ(toLowerUnicode("ÀÉÎ ΣSTRASSE \xFF"), "àéî σstrasse \xFF");
  EXPECT_EQ(asciiLower("ÀBC"), "Àbc");
  for (char32_t cp : {U'\t', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                      U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(isUnicodeSpace(cp)) << static_cast<unsigned>(cp);
  }
  for (char32_t cp : {U'x', U'\u200B', U'\u180E', U'\uFEFF'}) EXPECT_FALSE(isUnicodeSpace(cp));
}

// The characters take 1, 1, 2, 3 and 4 bytes, so whole-character cuts lie at 0, 1, 2, 4, 7 and 11.
// A limit of 6 falls inside the euro sign and backs up to 4; a limit past the end returns the
// whole string.
TEST(UnicodeUtilities, CutToBytesEndsOnWholeCharacter) {
  const std::string s = "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a b é € 😀
  struct Case {
    std::size_t n;
    std::string want;
  };
  const Case cases[] = {{0, ""},
                        {2, "ab"},
                        {3, "ab"},
                        {4, "ab\xC3\xA9"},
                        {5, "ab\xC3\xA9"},
                        {6, "ab\xC3\xA9"},
                        {7, "ab\xC3\xA9\xE2\x82\xAC"},
                        {10, "ab\xC3\xA9\xE2\x82\xAC"},
                        {11, s},
                        {50, s}};
  for (const auto& c : cases) EXPECT_EQ(cutToBytes(s, c.n), c.want) << c.n;
  // Continuation bytes alone offer no character start to back up to; the cut then stays at the
  // limit instead of shrinking to nothing.
  EXPECT_EQ(cutToBytes("\x80\x80\x80\x80\x80\x80", 5), "\x80\x80\x80\x80\x80");
}

// Each bad byte gets its own U+FFFD, not each bad sequence: the three bytes of an encoded
// surrogate become three replacements. The output can thus be three times as long as the input.
TEST(UnicodeUtilities, SanitizeReplacesEachInvalidByte) {
  struct Case {
    const char* name;
    std::string input, want;
  };
  const Case cases[] = {
      {"valid_kept", "ok é 😀", "ok é 😀"},
      {"lone_continuation",
       "a\x80"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"overlong_slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"truncated_at_end", "x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above_max", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeUTF8(c.input), c.want) << c.name;
}

TEST(UnicodeUtilities, DecodeGivesCodePointAndLength) {
  struct Case {
    const char* name;
    std::string input;
    char32_t cp;
    std::size_t length;
    bool valid;
  };
  // An invalid step has length 1, so a loop that advances by length makes progress and retries at
  // the next byte. E0 9F BF would be U+07FF, which fits in two bytes and is therefore overlong; F4
  // 90 80 80 would be 0x110000, one past the highest code point.
  const Case cases[] = {
      {"ascii", "A", U'A', 1, true},
      {"two_bytes", "\xC3\xA9", U'\u00E9', 2, true},
      {"three_bytes", "\xE2\x82\xAC", U'\u20AC', 3, true},
      {"four_bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4, true},
      {"highest", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4, true},
      {"lone_continuation", "\x80", 0, 1, false},
      {"overlong", "\xE0\x9F\xBF", 0, 1, false},
      {"surrogate", "\xED\xA0\x80", 0, 1, false},
      {"above_max", "\xF4\x90\x80\x80", 0, 1, false},
      {"cut_short", "\xF0\x9F\x98", 0, 1, false},
  };
  for (const auto& c : cases) {
    Utf8Step st = decodeUTF8(c.input, 0);
    EXPECT_EQ(st.valid, c.valid) << c.name;
    EXPECT_EQ(st.length, c.length) << c.name;
    // The cp of the invalid rows is only a filler, so it is not compared.
    if (c.valid) {
      EXPECT_EQ(st.cp, c.cp) << c.name;
    }
  }
}

TEST(UnicodeUtilities, TrimSpaceViewPointsIntoInput) {
  const std::string s = "\xC2\xA0 inner text\t";
  std::string_view v = trimSpaceView(s);
  EXPECT_EQ(v, "inner text");
  // The no-break space takes two bytes and the blank one, so the view starts at offset 3 of s
  // itself. Such a view is usable only while its input string lives.
  EXPECT_EQ(v.data(), s.data() + 3);
  EXPECT_TRUE(trimSpaceView(" \xE3\x80\x80 ").empty());
  EXPECT_EQ(trimSpaceView("  x\xC2\xA0y \t"), "x\xC2\xA0y");
  EXPECT_EQ(trimSpaceView(" \t\r\n "), std::string_view());
}

// A bad byte counts as one character, so these 9 bytes make 5 characters and the first 4 span 8
// bytes. Asking for more than there are returns everything.
TEST(UnicodeUtilities, CountAndTakeCharacters) {
  const std::string s = "a\xC3\xA9\xFF\xF0\x9F\x98\x80z";  // a é <bad byte> 😀 z
  EXPECT_EQ(countChars(s), 5u);
  EXPECT_EQ(countChars(""), 0u);
  EXPECT_EQ(firstChars(s, 0), "");
  EXPECT_EQ(firstChars(s, 2), "a\xC3\xA9");
  EXPECT_EQ(firstChars(s, 3), "a\xC3\xA9\xFF");
  EXPECT_EQ(firstChars(s, 4), "a\xC3\xA9\xFF\xF0\x9F\x98\x80");
  EXPECT_EQ(firstChars(s, 99), s);
}

TEST(QuoteText, EscapesWhatDoesNotPrint) {
  const TextCase cases[] = {
      {"plain", "Sheet 1", R"("Sheet 1")"},
      {"quote_and_backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"named_controls", "\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {"other_controls", std::string("\x00\x1F\x7F", 3), R"("\x00\x1f\x7f")"},
      {"letters_of_any_script_kept", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"no_break_space_and_format_chars", "\xC2\xA0\xE2\x80\x8B\xF3\xA0\x80\x81",
       R"("\u00a0\u200b\U000e0001")"},
      {"invalid_bytes", "x\xFF\xC3", R"("x\xff\xc3")"},
      {"empty", "", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteText(c.input), c.want) << c.name;
}

}  // namespace
}  // namespace orvanta
