#pragma once

// Finding the names of roster people inside research texts.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta {

// The names of a roster, trimmed and lower-cased, searched for all at once
// (Aho–Corasick over bytes), so that counting mentions costs the length of
// the text, not the number of names. Built once per load; read-only after.
class FacultyNameIndex {
 public:
  explicit FacultyNameIndex(const std::vector<std::string>& names);

  // How many different names other than `self` occur in the text as plain
  // substrings, after white space runs became single blanks and the text was
  // lower-cased. `self` is compared trimmed and in lower case.
  int mentionCount(std::string_view text, std::string_view self) const;

 private:
  struct Node {
    std::vector<std::pair<unsigned char, std::int32_t>> next;
    std::int32_t fail = 0;
    std::int32_t name = -1;        // the name ending here, if any
    std::int32_t outputLink = -1;  // the nearest node down the fail chain that ends a name
  };

  std::int32_t child(std::int32_t node, unsigned char byte) const;
  void addName(std::string_view name, std::int32_t id);
  void linkFailures();
  std::int32_t nameID(std::string_view lowered) const;

  std::vector<Node> nodes_;
  std::array<std::int32_t, 256> rootNext_;
};

// How many different names of the list other than `self` the text contains.
int facultyNameMentionCount(std::string_view text, std::string_view self,
                            const std::vector<std::string>& names);

// The research text without the segments (split at line breaks, "|" and ";")
// that read like roster entries of other people, then cleaned as declared
// research.
std::string cleanResearchAgainstFacultyNames(std::string_view research, std::string_view self,
                                             const FacultyNameIndex& names);
std::string cleanResearchAgainstFacultyNames(std::string_view research, std::string_view self,
                                             const std::vector<std::string>& names);

}  // namespace orvanta
