/*
 * Collects regex matches as views into the caller's text, which must outlive them.
 */
#include "matching/pattern_matches.hpp"

#include <re2/re2.h>

namespace orvanta {

std::vector<std::string_view> patternMatches(const re2::RE2& re, std::string_view text, int group) {
  std::vector<std::string_view> found;
  re2::StringPiece input(text.data(), text.size());
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(group) + 1);
  std::size_t pos = 0;
  // The end position itself is searched, so an empty match there counts: "a*" on "ba" gives "",
  // "a" and "", then pos becomes 3 and the loop ends.
  while (pos <= text.size() &&
         re.Match(input, pos, input.size(), RE2::UNANCHORED, groups.data(), group + 1)) {
    const re2::StringPiece& whole = groups[0];
    const re2::StringPiece& wanted = groups[static_cast<std::size_t>(group)];
    found.emplace_back(wanted.data(), wanted.size());
    std::size_t end = static_cast<std::size_t>(whole.data() - input.data()) + whole.size();
    // An empty match must still move the search forward.
    pos = whole.empty() ? end + 1 : end;
  }
  return found;
}

}  // namespace orvanta
