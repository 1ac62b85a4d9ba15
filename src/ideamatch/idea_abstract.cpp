#include "ideamatch/idea_abstract.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <set>
#include <vector>

#include "core/text.hpp"
#include "matching/text_model.hpp"

namespace orvanta {
namespace {

constexpr std::array<std::string_view, 7> kAddressParts = {"http", "https", "www", "com",
                                                           "org",  "html",  "htm"};

bool webAddress(std::string_view part) {
  return part.find("://") != std::string_view::npos || asciiLower(part).starts_with("www.");
}

// A part of prose: no web address, and without its surrounding marks
// (brackets, quotes, punctuation) none of the marks of code or markup.
bool prose(std::string_view part) {
  if (webAddress(part)) return false;
  constexpr std::string_view kAround = "([{\"'.,;:!?)]}";
  const std::size_t first = part.find_first_not_of(kAround);
  if (first == std::string_view::npos) return true;
  const std::string_view inner = part.substr(first, part.find_last_not_of(kAround) - first + 1);
  return inner.find_first_of("=(){}[]<>;_\\|@$^*~`") == std::string_view::npos;
}

bool addressPart(std::string_view word) {
  return std::find(kAddressParts.begin(), kAddressParts.end(), word) != kAddressParts.end();
}

// A line of a program: a statement in a programming language's own form
// (a definition, an import, a control line ending in ":", an assignment, a
// line ending in a brace, or in ";" after a call or an assignment), also in
// R (an assignment with "<-", a pipe, a line that is one call), MATLAB (a
// loop over a range, "end") and SQL (a clause in capitals).
bool codeLine(std::string_view line) {
  static const RE2 statement(
      R"(^\s*(?:def\s|class\s|import\s|from\s+\S+\s+import\s|return\b|elif\b|else\s*:|try\s*:|)"
      R"(except\b|finally\s*:|#include\b|#define\b|function\s|package\s|using\s|namespace\s|)"
      R"(public\s|private\s|static\s|const\s|let\s|var\s)|)"
      R"(^\s*(?:if|for|while|with)\b.*:\s*$|^\s*[\w.\[\]'"]+\s*[-+*/]?=[^=]|[{}]\s*$|(?:\w\(|=).*;\s*$|)"
      R"(^\s*[\w.$\[\]'"]+\s*<<?-|%>%|\|>\s*$|^\s*[\w.$:]+\(.*\)\s*[;,+]?\s*$|)"
      R"(^\s*(?:for|parfor|while|if|elseif|switch)\s+\w+\s*[=(~<>].*[^:.]\s*$|^\s*end\s*;?\s*$|)"
      R"(^\s*(?:SELECT|FROM|WHERE|(?:LEFT |RIGHT |INNER |OUTER |FULL )?JOIN|GROUP BY|ORDER BY|HAVING|)"
      R"(LIMIT|UNION|INSERT INTO|UPDATE|DELETE FROM|CREATE (?:TABLE|VIEW|INDEX)|WITH \w+ AS)\b)");
  return RE2::PartialMatch(line, statement);
}

// Whether a token is a plain word of prose: letters, with a hyphen or an
// apostrophe inside, and a mark of punctuation after.
bool plainWord(std::string_view token) {
  while (!token.empty() && std::string_view(",;:.?!").find(token.back()) != std::string_view::npos)
    token.remove_suffix(1);
  if (token.empty() || !std::isalpha(static_cast<unsigned char>(token.front()))) return false;
  return std::all_of(token.begin(), token.end(), [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '-' || c == '\'';
  });
}

// Whether a line reads as prose: five plain words in a row outside quotes.
// An aim, question or hypothesis laid out on its own line ("Aim 1: Determine
// whether evening screen time shortens sleep (n = 300);") is prose though it
// holds "=" or ends in ";"; a line of code rarely runs five words together.
bool proseLine(std::string_view line) {
  int run = 0;
  char quote = 0;
  for (const std::string& token : splitWords(line)) {
    const bool opens = quote == 0 && (token.front() == '"' || token.front() == '\'');
    if (opens) quote = token.front();
    const bool quoted = quote != 0;
    if (quoted && token.size() > (opens ? 1u : 0u) && token.back() == quote) quote = 0;
    run = !quoted && plainWord(token) ? run + 1 : 0;
    if (run >= 5) return true;
  }
  return false;
}

// A line that is a comment in a common language: "#" (Python, R, shell),
// "//" and "/*" (C-like), "%" (MATLAB), "--" (SQL).
bool commentLine(std::string_view line) {
  for (std::string_view mark : {"#", "//", "/*", "*", "%", "--"})
    if (line.starts_with(mark)) return true;
  return false;
}

// How many docstring fences (""" or ''') a line holds.
int docstringFences(std::string_view line) {
  int n = 0;
  for (std::string_view fence : {std::string_view("\"\"\""), std::string_view("'''")})
    for (std::size_t at = line.find(fence); at != std::string_view::npos;
         at = line.find(fence, at + 3))
      ++n;
  return n;
}

// Whether a text is a program listing: three or more lines of code, and more
// of them than lines of prose. Comments and docstrings are neither, so that
// a commented listing reads as the listing it is; a line that reads as prose
// is prose, whatever marks of code it holds.
bool programListing(std::string_view text) {
  int code = 0, prose = 0;
  bool inDocstring = false;
  for (std::string_view line : splitLines(text)) {
    const std::string_view t = trimSpaceView(line);
    if (const int fences = docstringFences(t); inDocstring || fences > 0) {
      if (fences % 2 == 1) inDocstring = !inDocstring;
      continue;
    }
    if (t.empty() || commentLine(t)) continue;
    codeLine(t) && !proseLine(t) ? ++code : ++prose;
  }
  return code >= 3 && code > prose;
}

struct ReadableCount {
  std::int64_t Readable = 0;  // distinct words the catalogue reads
  std::int64_t Words = 0;     // distinct words the retrieval keeps
};

// The distinct words of a text the retrieval keeps (after its stop words and
// short tokens), and how many of them the catalogue reads: words of prose
// that the open opportunities use too (their document frequencies hold
// them). Prose is a white-space separated part without the marks of code or
// markup inside it ("=", brackets, "_", "<", ...); a web address is none,
// nor are "http", "https", "www", "com", "org", "html" and "htm", nor any
// word of a program listing, whose comments are English.
ReadableCount readableWords(std::string_view text, const ideaMatchDocumentFrequencies& catalogue) {
  std::set<std::string> words, read;
  const bool listing = programListing(text);
  for (const std::string& part : splitWords(text)) {
    const bool readablePart = !listing && prose(part);
    for (std::string& word : scoringUnigrams(part)) {
      if (addressPart(word)) continue;
      if (readablePart && catalogue.contains(word)) read.insert(word);
      words.insert(std::move(word));
    }
  }
  return {static_cast<std::int64_t>(read.size()), static_cast<std::int64_t>(words.size())};
}

}  // namespace

std::optional<std::string> ideaMatchAbstractLimitRefusal(std::string_view abstract) {
  if (ideaMatchWordCount(abstract) < kIdeaMatchMinWords)
    return "paste a research abstract or idea of at least 15 words";
  if (static_cast<std::int64_t>(countChars(abstract)) > kIdeaMatchMaxCharacters)
    return "abstract is too long; keep the idea to at most 20,000 characters";
  return std::nullopt;
}

std::optional<std::string> ideaMatchUnreadableRefusal(
    std::string_view abstract, const ideaMatchDocumentFrequencies& catalogue) {
  const auto [readable, words] = readableWords(abstract, catalogue);
  if (readable >= kIdeaMatchMinReadableWords &&
      static_cast<double>(readable) >= kIdeaMatchMinReadableShare * static_cast<double>(words))
    return std::nullopt;
  const std::string found =
      readable == words ? fmt::format("{} distinct word{}", readable, readable == 1 ? "" : "s")
                        : fmt::format("{} of its {} distinct words", readable, words);
  return fmt::format(
      "the idea has too few words Idea Match can read: {}, where at least {} and at least a "
      "quarter are needed (it reads English words of three or more letters that the open "
      "opportunities use, and skips common words such as \"the\", \"and\" and \"research\", web "
      "addresses and program code); paste a few sentences in English that describe the research "
      "problem, methods and intended outcomes",
      found, kIdeaMatchMinReadableWords);
}

}  // namespace orvanta
