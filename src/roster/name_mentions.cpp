/*
 * Finds which faculty names occur in a text and uses that to drop research segments that are
 * really roster entries. FacultyNameIndex is an Aho-Corasick automaton over the lower-cased names:
 * the constructor builds a trie, then links it, and mentionCount reads a text in one pass however
 * many names there are. The cleaning function splits research into segments, asks the index about
 * each one, and hands the rest to sanitizeDeclaredResearch. Counting does not change the index, so
 * one can serve many texts.
 */
#include "roster/name_mentions.hpp"

#include <algorithm>
#include <deque>

#include "core/text.hpp"
#include "roster/faculty_text.hpp"
#include "roster/home_institution.hpp"

namespace orvanta {

namespace {

constexpr std::size_t kLongSegmentWords = 15;

// Words that make a long segment naming one other person read like that
// person's roster entry.
const std::vector<std::string>& rosterEntryMarkers() {
  static const std::vector<std::string> markers = {"professor", "associate professor",
                                                   "assistant professor", "faculty",
                                                   "@" + std::string(home::kMailDomain)};
  return markers;
}

std::size_t wordCount(std::string_view blankSeparated) {
  // Counts blanks, so it relies on researchSegments having collapsed white space: 14 blanks are 15
  // words.
  return blankSeparated.empty() ? 0 : std::ranges::count(blankSeparated, ' ') + 1;
}

// Segments split at line breaks, "|" and ";", each with its white space
// collapsed; empty ones left out.
std::vector<std::string> researchSegments(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t end = text.find_first_of("\n\r|;", from);
    if (end == std::string_view::npos) end = text.size();
    std::string segment = collapseSpace(text.substr(from, end - from));
    if (!segment.empty()) out.push_back(std::move(segment));
    from = end + 1;
  }
  return out;
}

// Two other names always condemn a segment and none always spares it. With exactly one, 14 words
// are dropped, while 15 are kept unless a marker such as "professor" appears.
bool readsLikeRosterEntry(const std::string& segment, int mentions) {
  if (mentions >= 2) return true;
  if (mentions == 0) return false;
  if (wordCount(segment) < kLongSegmentWords) return true;
  return containsAny(toLowerUnicode(segment), rosterEntryMarkers());
}

}  // namespace

FacultyNameIndex::FacultyNameIndex(const std::vector<std::string>& names) : nodes_(1) {
  rootNext_.fill(-1);
  std::int32_t next = 0;
  for (const auto& name : names) {
    std::string lowered = toLowerUnicode(trimSpace(name));
    // nameID follows trie edges only, so it works before the failures are linked. Blank and
    // repeated names use up no id: "Ann", "ann", "", "Bo" get ids 0 and 1 for "Ann" and "Bo".
    if (lowered.empty() || nameID(lowered) >= 0) continue;
    addName(lowered, next++);
  }
  // Must follow the last addName, since a node added later would have no links.
  linkFailures();
}

std::int32_t FacultyNameIndex::child(std::int32_t node, unsigned char byte) const {
  if (node == 0) return rootNext_[byte];
  for (const auto& [b, to] : nodes_[node].next) {
    if (b == byte) return to;
  }
  return -1;
}

void FacultyNameIndex::addName(std::string_view name, std::int32_t id) {
  std::int32_t node = 0;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    std::int32_t to = child(node, byte);
    if (to < 0) {
      to = static_cast<std::int32_t>(nodes_.size());
      // Growing nodes_ can move its elements, so nodes are held by index and not by reference.
      nodes_.emplace_back();
      nodes_[node].next.emplace_back(byte, to);
      // A root edge is stored twice: child reads this table, while linkFailures starts from the
      // root's next list.
      if (node == 0) rootNext_[byte] = to;
    }
    node = to;
  }
  nodes_[node].name = id;
}

// Breadth first, so every node's fail target is settled before its children's.
void FacultyNameIndex::linkFailures() {
  std::deque<std::int32_t> queue;
  for (const auto& [byte, to] : nodes_[0].next) queue.push_back(to);
  while (!queue.empty()) {
    std::int32_t node = queue.front();
    queue.pop_front();
    for (const auto& [byte, to] : nodes_[node].next) {
      std::int32_t fail = nodes_[node].fail;
      while (fail != 0 && child(fail, byte) < 0) fail = nodes_[fail].fail;
      // The fail target is the longest proper suffix that is also a path from the root. With "she"
      // and "he", the node for "she" fails to the one for "he"; where no suffix fits, it is the
      // root.
      std::int32_t target = child(fail, byte);
      nodes_[to].fail = target >= 0 && target != to ? target : 0;
      const Node& failNode = nodes_[nodes_[to].fail];
      // Points to the nearest shorter suffix that is a whole name, skipping nodes that are mere
      // prefixes.
      nodes_[to].outputLink = failNode.name >= 0 ? nodes_[to].fail : failNode.outputLink;
      queue.push_back(to);
    }
  }
}

std::int32_t FacultyNameIndex::nameID(std::string_view lowered) const {
  std::int32_t node = 0;
  for (char c : lowered) {
    node = child(node, static_cast<unsigned char>(c));
    if (node < 0) return -1;
  }
  return node == 0 ? -1 : nodes_[node].name;
}

int FacultyNameIndex::mentionCount(std::string_view text, std::string_view self) const {
  const std::string flat = toLowerUnicode(collapseSpace(text));
  const std::string selfLowered = toLowerUnicode(trimSpace(self));
  // A blank or unlisted self gives -1, which equals no found id, so nothing is left out of the
  // count.
  const std::int32_t selfID = selfLowered.empty() ? -1 : nameID(selfLowered);
  std::vector<std::int32_t> found;
  std::int32_t state = 0;
  for (char c : flat) {
    auto byte = static_cast<unsigned char>(c);
    while (state != 0 && child(state, byte) < 0) state = nodes_[state].fail;
    // The root has no edge for most bytes; the -1 becomes 0 and matching starts afresh.
    state = std::max(child(state, byte), 0);
    std::int32_t out = nodes_[state].name >= 0 ? state : nodes_[state].outputLink;
    // Several names can end at the same byte: after "she" the chain also reports "he".
    for (; out >= 0; out = nodes_[out].outputLink) {
      if (nodes_[out].name != selfID) found.push_back(nodes_[out].name);
    }
  }
  // unique removes neighbours only, hence the sort. A name found three times counts once.
  std::ranges::sort(found);
  return static_cast<int>(std::ranges::unique(found).begin() - found.begin());
}

int facultyNameMentionCount(std::string_view text, std::string_view self,
                            const std::vector<std::string>& names) {
  // Builds the whole index for a single text; for many texts, keep one FacultyNameIndex.
  return FacultyNameIndex(names).mentionCount(text, self);
}

std::string cleanResearchAgainstFacultyNames(std::string_view research, std::string_view self,
                                             const FacultyNameIndex& names) {
  if (trimSpace(research).empty()) return "";
  std::string kept;
  for (const auto& segment : researchSegments(research)) {
    if (readsLikeRosterEntry(segment, names.mentionCount(segment, self))) continue;
    if (!kept.empty()) kept += " | ";
    kept += segment;
  }
  // The " | " between kept segments is a separator there too, so segments are filtered again as
  // single topics. When none was kept the result is "".
  return sanitizeDeclaredResearch(kept);
}

std::string cleanResearchAgainstFacultyNames(std::string_view research, std::string_view self,
                                             const std::vector<std::string>& names) {
  return cleanResearchAgainstFacultyNames(research, self, FacultyNameIndex(names));
}

}  // namespace orvanta
