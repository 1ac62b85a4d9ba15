/*
 * Cleans tag lists, applies edits to them and copies a user's marks from one record to another. An
 * edit filters the stored list, appends the added tags and sends the whole through the normaliser,
 * so edited and freshly entered lists end up in the same form. Tags are compared by their
 * lower-cased cleaned text, while the spelling kept is the cleaned one.
 */
#include "refresh/opportunity_tags.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/text.hpp"

namespace orvanta {

namespace {

std::string cleanTag(const std::string& raw) {
  return cutToBytes(collapseSpace(raw), kMaxTagBytes);
}

}  // namespace

std::vector<std::string> normalizeOpportunityTags(const std::vector<std::string>& tags) {
  std::vector<std::string> kept;
  std::unordered_set<std::string> keys;
  for (const std::string& raw : tags) {
    // The limit counts kept tags in input order, before the sort: a 25th distinct tag is dropped
    // even if it would sort first. Blanks and repeats take no place.
    if (kept.size() >= kMaxTags) break;
    std::string tag = cleanTag(raw);
    if (tag.empty() || !keys.insert(toLowerUnicode(tag)).second) continue;
    kept.push_back(std::move(tag));
  }
  std::ranges::stable_sort(kept, [](const std::string& a, const std::string& b) {
    return toLowerUnicode(a) < toLowerUnicode(b);
  });
  return kept;
}

std::vector<std::string> changeOpportunityTags(const std::vector<std::string>& stored,
                                               const std::vector<std::string>& added,
                                               const std::vector<std::string>& removed) {
  std::unordered_set<std::string> gone;
  // Cleaned like the stored side, so removing "AI  Lab" also takes out "ai lab".
  for (const std::string& raw : removed) gone.insert(toLowerUnicode(cleanTag(raw)));
  std::vector<std::string> kept;
  for (const std::string& tag : stored) {
    if (!gone.contains(toLowerUnicode(cleanTag(tag)))) kept.push_back(tag);
  }
  // Added tags go last, so at the limit they are dropped before stored ones. A tag both removed
  // and added stays, in its added spelling.
  kept.insert(kept.end(), added.begin(), added.end());
  return normalizeOpportunityTags(kept);
}

void copyUserMarks(const Opportunity& from, Opportunity& to) {
  to.Priority = from.Priority;
  to.PriorityAt = from.PriorityAt;
  to.CountdownPinned = from.CountdownPinned;
  to.CountdownPinnedAt = from.CountdownPinnedAt;
  to.Tags = from.Tags;
}

void copyUserMarks(const NewsItem& from, NewsItem& to) {
  to.Priority = from.Priority;
  to.PriorityAt = from.PriorityAt;
  to.Tags = from.Tags;
}

}  // namespace orvanta
