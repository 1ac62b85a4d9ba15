#pragma once

// Markup pieces the report bodies share.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/state.hpp"

namespace orvanta::report_html {

// Appends text escaped for HTML (&, ', <, >, ").
void appendEscaped(std::string& out, std::string_view text);
// The trimmed text; when longer than maxBytes, its first whole characters
// within maxBytes followed by "…".
std::string trimmedCut(std::string_view text, std::size_t maxBytes);

void tag(std::string& out, std::string_view text);
// A tag of a name and its score: "Ada Byron · 87".
void scoreTag(std::string& out, std::string_view name, std::int64_t score);
void mutedLine(std::string& out, std::string_view text);
void heading(std::string& out, std::string_view level, std::string_view text);
// One stat box: the bold figure (already text) above its label. A box whose
// figure is a short name for a longer text shows that text below, small.
struct StatBox {
  std::string figure;
  std::string_view label;
  std::string detail{};
};
void statGrid(std::string& out, const std::vector<StatBox>& stats);

// The department's name, or the id when no department has it.
std::string departmentName(const State& snapshot, std::string_view id);

// Positions of a list ordered by a score, highest first; equal scores keep
// their order, so reports repeat.
template <class T, class Score>
void sortByScoreDesc(std::vector<T>& items, Score score) {
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return score(a) > score(b); });
}

}  // namespace orvanta::report_html
