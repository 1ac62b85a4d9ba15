/*
 * Runs decodeHTMLEntities over a table of named, decimal and hexadecimal references, well formed
 * and malformed, and compares each result with its exact UTF-8 bytes.
 */
#include "core/html_entities.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

TEST(DecodeHTMLEntities, FollowsTheHTMLParsingRules) {
  struct Case {
    const char* name;
    std::string input, want;
  };
  // The longest matching name wins: "&notin;" is one character, while "&notit;" falls back to the
  // legacy "&not" and keeps "it;" as text. Number 128 is read as windows-1252 and gives the euro
  // sign, E2 82 AC; 0x81 is undefined there and stays U+0081, C2 81.
  const Case cases[] = {
      {"no_references", "plain text", "plain text"},
      {"basic_named", "&lt;a&gt; &amp; &quot;q&quot; &apos;", "<a> & \"q\" '"},
      {"legacy_without_semicolon", "&copy 2026 &amp more", "\xC2\xA9 2026 & more"},
      {"legacy_prefix_of_longer_word", "&notit; &notin;", "\xC2\xACit; \xE2\x88\x89"},
      {"modern_needs_semicolon", "&hellip &hellip;", "&hellip \xE2\x80\xA6"},
      {"case_matters", "&AMP; &Amp;", "& &Amp;"},
      {"two_code_points", "&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8"},
      {"longest_name", "&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},
      {"unknown_name_kept", "&bogus; & &; &#; &#x;", "&bogus; & &; &#; &#x;"},
      {"decimal_and_hex", "&#65;&#x42;&#X43;&#0068", "ABCD"},
      {"zero_replaced", "&#0;", "\xEF\xBF\xBD"},
      {"surrogate_replaced", "&#xD800;", "\xEF\xBF\xBD"},
      {"out_of_range_replaced", "&#x110000; &#99999999999999999999;", "\xEF\xBF\xBD \xEF\xBF\xBD"},
      {"windows_1252_window", "&#128;&#x92;&#150;", "\xE2\x82\xAC\xE2\x80\x99\xE2\x80\x93"},
      {"undefined_1252_byte_kept", "&#x81;", "\xC2\x81"},
      {"max_code_point", "&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"ampersand_at_end", "a&", "a&"},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the row's name tells which one
  // failed.
  for (const auto& c : cases) EXPECT_EQ(decodeHTMLEntities(c.input), c.want) << c.name;
}

}  // namespace
}  // namespace orvanta
