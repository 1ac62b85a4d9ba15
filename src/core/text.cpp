/*
 * Turns raw text and HTML fragments into clean, comparable UTF-8 strings: it decodes and encodes
 * code points, trims, splits, folds case, shortens, quotes, strips markup and searches. The
 * Unicode routines walk a string by calling decodeUTF8 and stepping on by the length it returns,
 * so an invalid byte is handled in its own branch instead of ending the walk. The HTML functions
 * chain regex replacements, entity decoding and blank handling, and the order of those passes
 * decides the result. The state shared between calls is the set of compiled patterns, each built
 * on first use and constant afterwards. Functions that return a string_view point into the
 * caller's text, which must outlive the result.
 */
#include "core/text.hpp"

#include <fmt/format.h>
#include <re2/re2.h>
#include <utf8proc.h>

#include <algorithm>
#include <span>
#include <unordered_set>

#include "core/html_entities.hpp"
#include "json/utf8.hpp"

namespace orvanta {
namespace {

// Patterns are ASCII and read bytes (Latin-1 mode): "[^>]" then spans any
// byte, and "(?i)" never folds "s" or "k" onto non-ASCII look-alikes.
RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  return o;
}

const RE2& scriptRE() {
  // The lazy ".*?" stops at the first closing tag; a greedy match would also swallow the text
  // between two scripts. The "s" flag lets it run across line breaks.
  static const RE2 re("(?is)<script[^>]*>.*?</script>|<style[^>]*>.*?</style>", byteOptions());
  return re;
}
const RE2& tagRE() {
  // At least one character must stand between the brackets, so "<>" stays, as does a "<" with no
  // ">" after it.
  static const RE2 re("(?is)<[^>]+>", byteOptions());
  return re;
}
const RE2& wsRE() {
  // The line feed is left out on purpose: collapsing blanks must not join lines.
  static const RE2 re("[ \\t\\r\\f\\v]+", byteOptions());
  return re;
}
// No word boundary after the name: <pre>, <link>, <thead>... break lines too.
const RE2& blockTagRE() {
  static const RE2 re("(?is)</?(?:p|div|li|tr|td|th|h1|h2|h3|h4|h5|br|section|article|ul|ol)[^>]*>",
                      byteOptions());
  return re;
}

std::string replaceAll(std::string text, const RE2& re, std::string_view with) {
  // RE2 reads a backslash and digit in the replacement as a group reference, so with must be plain
  // text, as the blank and the line feed passed here are.
  RE2::GlobalReplace(&text, re, re2::StringPiece(with.data(), with.size()));
  return text;
}

std::string replaceNoBreakSpaces(std::string text) {
  // These two bytes are U+00A0 in UTF-8. The blank pattern knows ASCII blanks only, so without
  // this step a no-break space would survive collapsing.
  static constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(kNoBreakSpace, from)) != std::string::npos;) {
    out.append(text, from, at - from).push_back(' ');
    from = at + kNoBreakSpace.size();
  }
  return out.append(text, from);
}

std::string collapseBlanks(std::string text) { return replaceAll(std::move(text), wsRE(), " "); }

// Lower-cases and keeps letters and digits; other characters become one
// separator (when sep is not 0) between kept runs.
std::string lettersAndDigits(std::string_view text, char sep) {
  // "Dr. A-B" gives "dr-a-b" with '-' and "drab" with 0: the dot adds a separator, and the blank
  // after it finds one already at the end and adds none. The check for an empty out prevents a
  // leading separator, and the last step removes a trailing one. An invalid byte counts as a
  // separator too.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Utf8Step st = decodeUTF8(text, i);
    i += st.length;
    char32_t cp = st.valid ? static_cast<char32_t>(utf8proc_tolower(st.cp)) : 0;
    if (st.valid && isLetterOrDigit(cp)) {
      appendUTF8(out, cp);
    } else if (sep != 0 && !out.empty() && out.back() != sep) {
      out.push_back(sep);
    }
  }
  if (sep != 0 && !out.empty() && out.back() == sep) out.pop_back();
  return out;
}

// A code point for case-blind comparison; an invalid byte stands for itself
// (shifted past the code space so it never equals a real character).
char32_t foldedAt(std::string_view s, std::size_t i, std::size_t& length) {
  // i must be below s.size(), because decoding reads the byte at i at once.
  Utf8Step st = decodeUTF8(s, i);
  length = st.length;
  if (!st.valid) return 0x110000 + static_cast<unsigned char>(s[i]);
  return static_cast<char32_t>(utf8proc_tolower(st.cp));
}

// A match of needle in hay, letters compared case-blind, as byte offsets of
// hay; the matched length may differ from the needle's (K and the Kelvin sign).
struct FoundRange {
  std::size_t begin = std::string_view::npos, end = std::string_view::npos;
};

// Returns the offset just past the match, or npos. An empty needle matches at once and returns i
// itself.
std::size_t matchFoldedAt(std::string_view hay, std::size_t i, const std::u32string& needle) {
  for (char32_t want : needle) {
    if (i >= hay.size()) return std::string_view::npos;
    std::size_t len = 0;
    if (foldedAt(hay, i, len) != want) return std::string_view::npos;
    i += len;
  }
  return i;
}

FoundRange findFolded(std::string_view hay, std::string_view needle) {
  std::u32string folded;
  for (std::size_t i = 0, len = 0; i < needle.size(); i += len)
    folded.push_back(foldedAt(needle, i, len));
  // The bound includes hay.size() so that an empty needle also matches in an empty hay; the break
  // below then leaves before foldedAt could read past the end. Steps go by whole characters, so a
  // match never begins inside one.
  for (std::size_t i = 0, len = 0; i <= hay.size(); i += len) {
    if (std::size_t end = matchFoldedAt(hay, i, folded); end != std::string_view::npos)
      return {i, end};
    if (i == hay.size()) break;
    foldedAt(hay, i, len);
  }
  return {};
}

template <class Key>
bool containsAnyOf(std::string_view text, std::span<const Key> keys) {
  // Case counts here, unlike in findFolded. No keys give false, and an empty key is found in every
  // text.
  return std::any_of(keys.begin(), keys.end(),
                     [&](const Key& k) { return text.find(k) != std::string_view::npos; });
}

template <class Key>
std::string textBetweenOf(std::string_view text, std::string_view start,
                          std::span<const Key> stops) {
  FoundRange at = findFolded(text, start);
  if (at.begin == std::string_view::npos) return {};
  std::string_view rest = text.substr(at.end);
  std::size_t end = rest.size();
  // The earliest stop wins, whatever the order of the list. A missing stop yields npos, the
  // largest value, so min ignores it. With text "Name: Ada Email: x", start "name:" and stops
  // "email:" and "phone:", rest is " Ada Email: x", end drops from 13 to 5, and the trimmed result
  // is "Ada".
  for (const Key& stop : stops) end = std::min(end, findFolded(rest, stop).begin);
  return trimSpace(rest.substr(0, end));
}

bool printable(char32_t cp) {
  // The plain blank needs its own test, as its category lies outside the range below. That range
  // runs from letters through marks, numbers and punctuation to symbols, and leaves out
  // unassigned, separator, control and format characters.
  if (cp == U' ') return true;
  auto cat = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_SO;
}

void appendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case U'\a':
      out += "\\a";
      return;
    case U'\b':
      out += "\\b";
      return;
    case U'\f':
      out += "\\f";
      return;
    case U'\n':
      out += "\\n";
      return;
    case U'\r':
      out += "\\r";
      return;
    case U'\t':
      out += "\\t";
      return;
    case U'\v':
      out += "\\v";
      return;
    default:
      break;
  }
  auto v = static_cast<unsigned>(cp);
  if (cp < 0x20 || cp == 0x7F) {
    out += fmt::format("\\x{:02x}", v);
  } else if (cp < 0x10000) {
    out += fmt::format("\\u{:04x}", v);
  } else {
    out += fmt::format("\\U{:08x}", v);
  }
}

}  // namespace

// pos must be below s.size(). The loops in this code add the returned length even for an invalid
// step, so that length must not be zero, or they would never end.
Utf8Step decodeUTF8(std::string_view s, std::size_t pos) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[pos + k]); };
  if (b(0) < 0x80) return {b(0), 1, true};
  const std::size_t n = json::utf8SequenceLength(s, pos);
  if (n == 0) return {};
  // The shift leaves 5, 4 or 3 payload bits for sequences of 2, 3 or 4 bytes. For C3 A9, C3 & 1F
  // is 3, and (3 << 6) | 29 gives E9.
  char32_t cp = b(0) & (0xFF >> (n + 1));  // the lead byte's payload bits
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(k) & 0x3F);
  return {cp, n, true};
}

void appendUTF8(std::string& out, char32_t cp) {
  // Surrogates and values past the code space have no UTF-8 form, so U+FFFD is written in their
  // place and what is appended is always well-formed.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isControlChar(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool isBidiControl(char32_t cp) {
  // The two ranges hold the embeddings and overrides with their terminator, and the isolates with
  // theirs. The single direction marks U+200E and U+200F are not included.
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

bool hasControlOrBidiChar(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Utf8Step st = decodeUTF8(s, i);
    // Tabs and line feeds are control characters as well, so text of several lines gives true.
    // Invalid bytes are passed over and do not count.
    if (st.valid && (isControlChar(st.cp) || isBidiControl(st.cp))) return true;
    i += st.length;
  }
  return false;
}

bool isUnicodeSpace(char32_t cp) {
  switch (cp) {
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The second range ends at U+200A, so the zero-width space U+200B is not a blank and
      // trimming keeps it.
      return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x2000 && cp <= 0x200A);
  }
}

bool isLetterOrDigit(char32_t cp) {
  // Combining marks, letter-like numbers such as Roman numerals, and superscript digits belong to
  // other categories and give false, so they act as separators in slug.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

namespace {

bool isAsciiSpace(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass the
// comparison.
bool isAsciiNonSpace(char c) { return static_cast<unsigned char>(c) < 0x80 && !isAsciiSpace(c); }

}  // namespace

std::string_view trimSpaceView(std::string_view s) {
  // Most texts start and end with a plain character, or with ASCII blanks
  // around one: those characters bound the text, and what lies between
  // need not be decoded.
  std::size_t begin = 0, end = s.size();
  while (begin < end && isAsciiSpace(s[begin])) ++begin;
  while (end > begin && isAsciiSpace(s[end - 1])) --end;
  // For blanks alone the view has a null data pointer, so callers must check for emptiness before
  // computing offsets from it.
  if (begin == end) return s.empty() ? s : std::string_view();  // blanks alone: nothing
  if (isAsciiNonSpace(s[begin]) && isAsciiNonSpace(s[end - 1])) {
    return s.substr(begin, end - begin);
  }
  // A non-ASCII byte at either edge may belong to a blank such as U+00A0, so the whole text is
  // decoded. For C2 A0 61, the first character is a blank, then "a" sets first to 2 and last to 3.
  // Invalid bytes count as text and are kept.
  std::size_t first = s.size(), last = 0;
  for (std::size_t i = 0; i < s.size();) {
    Utf8Step st = decodeUTF8(s, i);
    if (!st.valid || !isUnicodeSpace(st.cp)) {
      first = std::min(first, i);
      last = i + st.length;
    }
    i += st.length;
  }
  return first >= last ? std::string_view() : s.substr(first, last - first);
}

std::string trimSpace(std::string_view s) { return std::string(trimSpaceView(s)); }

std::string collapseSpace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pendingBlank = false;
  for (std::size_t pos = 0; pos < s.size();) {
    Utf8Step step = decodeUTF8(s, pos);
    if (step.valid && isUnicodeSpace(step.cp)) {
      // A blank is only remembered here and written once more text follows, so neither leading nor
      // trailing blanks reach out: " a \n b " becomes "a b".
      pendingBlank = !out.empty();
    } else {
      if (pendingBlank) out += ' ';
      pendingBlank = false;
      out.append(s.substr(pos, step.length));
    }
    pos += step.length;
  }
  return out;
}

std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  // The bound is inclusive, so a final line feed yields a last empty line: "a\nb\n" gives "a", "b"
  // and "". An empty text gives one empty line. A carriage return stays on its line.
  for (std::size_t at = 0; at <= s.size();) {
    const std::size_t end = std::min(s.find('\n', at), s.size());
    lines.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> splitWords(std::string_view s) {
  std::vector<std::string> out;
  // Collapsing first leaves single blanks and none at the ends, so the split below can never
  // produce an empty word.
  std::string collapsed = collapseSpace(s);
  for (std::size_t start = 0; start < collapsed.size();) {
    std::size_t end = collapsed.find(' ', start);
    if (end == std::string::npos) end = collapsed.size();
    out.push_back(collapsed.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string toLowerUnicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // Runs of ASCII are the common case; keep them in a tight loop.
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back((b >= 'A' && b <= 'Z') ? static_cast<char>(b + ('a' - 'A')) : s[i]);
      ++i;
      continue;
    }
    Utf8Step st = decodeUTF8(s, i);
    if (st.valid) {
      // The mapping is one code point to one, but the byte length can change (the Kelvin sign
      // takes 3 bytes, its "k" one), so offsets in the result do not fit the input.
      appendUTF8(out, static_cast<char32_t>(utf8proc_tolower(st.cp)));
    } else {
      out.push_back(s[i]);
    }
    i += st.length;
  }
  return out;
}

std::string foldCaseUnicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Utf8Step st = decodeUTF8(s, i);
    if (!st.valid) {
      out.push_back(s[i]);
    } else {
      utf8proc_int32_t folded[4];
      int boundclass = 0;
      // Case folding can turn one character into several: "ß" becomes "ss", so "Straße" and
      // "STRASSE" fold alike, which toLowerUnicode cannot achieve. An error, or a count above the
      // buffer's four, keeps the character as it is.
      utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(st.cp), folded, 4,
                                                   UTF8PROC_CASEFOLD, &boundclass);
      if (n <= 0 || n > 4) {
        appendUTF8(out, st.cp);
      } else {
        for (utf8proc_ssize_t k = 0; k < n; ++k) appendUTF8(out, static_cast<char32_t>(folded[k]));
      }
    }
    i += st.length;
  }
  return out;
}

std::string toUpperUnicode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Utf8Step st = decodeUTF8(s, i);
    if (st.valid) {
      appendUTF8(out,
                 static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(st.cp))));
    } else {
      out.push_back(s[i]);
    }
    i += st.length;
  }
  return out;
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only A to Z change and the length stays the same, so byte offsets in the result also hold
    // for the input.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string cutToBytes(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  // s[maxBytes] continuing a character means that character does not fit.
  std::size_t cut = maxBytes;
  const auto continues = [&](std::size_t at) {
    return json::isUtf8Continuation(static_cast<unsigned char>(s[at]));
  };
  while (cut > 0 && maxBytes - cut < 3 && continues(cut)) --cut;
  if (continues(cut)) cut = maxBytes;  // not UTF-8 anyway
  return std::string(s.substr(0, cut));
}

std::string sanitizeUTF8(std::string_view s) { return json::toValidUtf8(s); }

std::size_t countChars(std::string_view s) {
  std::size_t n = 0;
  // Counts code points, not what a reader sees as one character: a letter followed by a combining
  // accent counts as two. firstChars measures in the same unit.
  for (std::size_t i = 0; i < s.size(); i += decodeUTF8(s, i).length) ++n;
  return n;
}

std::string_view firstChars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) i += decodeUTF8(s, i).length;
  return s.substr(0, i);
}

std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    Utf8Step c = decodeUTF8(s, i);
    if (!c.valid) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
    } else if (c.cp == U'"' || c.cp == U'\\') {
      out += '\\';
      out += static_cast<char>(c.cp);
    } else if (printable(c.cp)) {
      out.append(s.substr(i, c.length));
    } else {
      appendEscaped(out, c.cp);
    }
    i += c.length;
  }
  out += '"';
  return out;
}

std::string stripHTML(std::string_view html) {
  // Scripts and styles go first, with their content; tagRE alone would remove just the tags and
  // leave the code as text. Block tags must become line feeds before tagRE turns the remaining
  // tags into blanks.
  std::string text = replaceAll(std::string(html), scriptRE(), " ");
  text = replaceAll(std::move(text), blockTagRE(), "\n");
  text = replaceAll(std::move(text), tagRE(), " ");
  // Entities are decoded after the tags are gone, so an escaped "&lt;b&gt;" stays in the result as
  // the literal text "<b>".
  text = decodeHTMLEntities(text);
  std::string out;
  std::string_view rest = text;
  while (true) {
    std::size_t nl = rest.find('\n');
    // When no line feed is left, nl is npos and substr takes the whole rest. Lines that are empty
    // after trimming are dropped, so "<p>A</p><p>C</p>" gives "A" and "C" with a single line feed
    // between them.
    std::string line = collapseBlanks(trimSpace(rest.substr(0, nl)));
    if (!line.empty()) {
      if (!out.empty()) out.push_back('\n');
      out += line;
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return out;
}

std::string cleanText(std::string_view fragment) {
  std::string text = decodeHTMLEntities(replaceAll(std::string(fragment), tagRE(), " "));
  // This has to follow the decoding, since &nbsp; only then becomes U+00A0, and precede the
  // collapsing, which merges the new blank with its neighbours. Block tags have become blanks
  // here, but line feeds of the fragment itself stay inside the text.
  text = replaceNoBreakSpaces(std::move(text));
  return trimSpace(collapseBlanks(std::move(text)));
}

// Texts that differ only in case, blanks or punctuation share one result: "A-B" and "ab" both give
// "ab". slug keeps those two apart.
std::string norm(std::string_view text) { return lettersAndDigits(text, 0); }

std::string slug(std::string_view text) { return lettersAndDigits(text, '-'); }

std::vector<std::string> uniqueStrings(const std::vector<std::string>& list) {
  // The explicit copy leaves the caller's list untouched and, as a temporary, selects the overload
  // that works in place; passing list itself would call this function again.
  return uniqueStrings(std::vector<std::string>(list));
}

namespace {

// Trims the text in place; the characters stay in their buffer.
void trimSpaceInPlace(std::string& s) {
  if (!s.empty() && isAsciiNonSpace(s.front()) && isAsciiNonSpace(s.back())) return;  // the usual
  const std::string_view t = trimSpaceView(s);
  if (t.empty()) {  // a blank text trims to a view of nothing
    s.clear();
    return;
  }
  const std::size_t start = static_cast<std::size_t>(t.data() - s.data());
  // The tail goes first: start + t.size() is an offset into the untrimmed text and would be wrong
  // once the front had been removed.
  s.erase(start + t.size());
  s.erase(0, start);
}

}  // namespace

std::vector<std::string> uniqueStrings(std::vector<std::string>&& list) {
  // Kept entries are moved to the front in order. Short lists (the usual
  // case) are searched in place; longer ones through a set of what was kept,
  // whose views stay valid as a kept entry never moves again.
  constexpr std::size_t kShortList = 16;
  const bool shortList = list.size() <= kShortList;
  std::unordered_set<std::string_view> seen;
  std::size_t kept = 0;
  for (std::string& entry : list) {
    trimSpaceInPlace(entry);
    if (entry.empty()) continue;
    const auto keptBegin = list.begin();
    const auto keptEnd = list.begin() + static_cast<std::ptrdiff_t>(kept);
    // Comparison is exact after trimming, so case counts, and the first of equal entries stays: "
    // a", "b", "a " and "" give "a" and "b".
    if (shortList ? std::find(keptBegin, keptEnd, entry) != keptEnd : seen.contains(entry)) {
      continue;
    }
    if (&entry != &list[kept]) list[kept] = std::move(entry);
    // The view must be taken from list[kept], after the move; a view of entry would refer to a
    // string whose content has been moved away.
    if (!shortList) seen.insert(list[kept]);
    ++kept;
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
  return std::move(list);
}

bool containsAny(std::string_view text, const std::vector<std::string>& keys) {
  return containsAnyOf<std::string>(text, keys);
}
bool isOneOf(std::string_view word, std::span<const std::string_view> list) {
  // The whole word must equal a list member, case included, whereas containsAny accepts a key
  // anywhere inside the text.
  return std::ranges::find(list, word) != list.end();
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> keys) {
  return containsAnyOf<std::string_view>(text, keys);
}

std::string textBetween(std::string_view text, std::string_view start,
                        const std::vector<std::string>& stops) {
  return textBetweenOf<std::string>(text, start, stops);
}
std::string textBetween(std::string_view text, std::string_view start,
                        std::initializer_list<std::string_view> stops) {
  return textBetweenOf<std::string_view>(text, start, stops);
}

}  // namespace orvanta
