/*
 * Gives topics a provider, a stable key and their original name, and derives the views that the
 * summary and scoring read. ensureProfileTopicMetadata works in order: it infers the provider,
 * fills empty fields, then applies the stored overrides, which find their topics by the keys just
 * filled. scoringExpertiseTopics builds on activeExpertiseTopics and returns merged copies, so the
 * stored topics stay as they are.
 */
#include "expertise/profile_topics.hpp"

#include <algorithm>
#include <cstddef>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/text.hpp"

namespace orvanta {
namespace {

// The provider a stored profile came from, for records written before topics
// and publications carried their own source.
std::string inferredProfileProvider(const ExpertiseProfile& profile) {
  std::string provider = normalizeProviderName(profile.Source);
  // The author id decides only when the source text is blank or says "Unknown"; any other text
  // stands.
  if (provider == "Unknown" && !profile.OpenAlexAuthorID.empty()) return "OpenAlex";
  return provider;
}

void backfillProviderConfidences(ExpertiseProfile& p, std::string_view provider) {
  // Zero means not recorded yet, so a provider's own figure is not overwritten by the overall one.
  auto takeIfZero = [](std::int64_t& perProvider, std::int64_t overall) {
    if (perProvider == 0) perProvider = overall;
  };
  if (provider == "OpenAlex") {
    takeIfZero(p.OpenAlexIdentityConfidence, p.IdentityConfidence);
    takeIfZero(p.OpenAlexEvidenceConfidence, p.EvidenceConfidence);
  } else if (provider == "Crossref") {
    takeIfZero(p.CrossrefIdentityConfidence, p.IdentityConfidence);
    takeIfZero(p.CrossrefEvidenceConfidence, p.EvidenceConfidence);
  }
}

void applyOverride(ExpertiseTopic& topic, const ExpertiseTopicOverride& edit) {
  if (!edit.Name.empty()) {
    topic.Name = edit.Name;
    topic.UserEdited = true;
  }
  if (!edit.Field.empty()) {
    topic.Field = edit.Field;
    topic.UserEdited = true;
  }
  // Set even when false, so an override can also bring a deleted topic back. Empty texts in the
  // override, by contrast, leave the topic's values alone.
  topic.Deleted = edit.Deleted;
  if (!edit.Source.empty()) topic.Source = edit.Source;
}

// Topics of one name and field, in the scoring view.
struct TopicGroup {
  std::size_t kept = 0;  // index of the strongest topic in the active list
  std::set<std::string> providers;
};

}  // namespace

std::string normalizeProviderName(std::string_view provider) {
  std::string trimmed = trimSpace(provider);
  std::string lower = toLowerUnicode(trimmed);
  // OpenAlex is tested first, so "OpenAlex + Crossref" yields "OpenAlex".
  if (lower.find("openalex") != std::string::npos) return "OpenAlex";
  if (lower.find("crossref") != std::string::npos) return "Crossref";
  return trimmed.empty() ? "Unknown" : trimmed;
}

std::string topicStableKey(std::string_view provider, const ExpertiseTopic& topic) {
  std::string id = trimSpace(topic.ID);
  // Only the provider part is lower-cased, not the id: provider "OpenAlex" with id " T10 " gives
  // "openalex:T10".
  std::string rest = id.empty() ? norm(topic.Name + topic.Field + topic.Subfield) : id;
  return toLowerUnicode(normalizeProviderName(provider)) + ":" + rest;
}

ExpertiseTopic ensureTopicMetadata(ExpertiseTopic topic, std::string_view provider) {
  if (isBlank(topic.Source)) topic.Source = normalizeProviderName(provider);
  // Replaces an "Unknown" source once a provider is given; other sources are kept.
  if (topic.Source == "Unknown" && !isBlank(provider)) {
    topic.Source = normalizeProviderName(provider);
  }
  // Both values are taken once, before overrides can rename the topic. The key uses the source
  // settled above, and an existing key is kept, so a later rename does not part a topic from its
  // override.
  if (topic.OriginalName.empty()) topic.OriginalName = topic.Name;
  if (topic.SourceKey.empty()) topic.SourceKey = topicStableKey(topic.Source, topic);
  return topic;
}

bool ensureProfileTopicMetadata(ExpertiseProfile& profile) {
  const ExpertiseProfile before = profile;
  std::string provider = inferredProfileProvider(profile);
  backfillProviderConfidences(profile, provider);
  for (auto& topic : profile.Topics) topic = ensureTopicMetadata(std::move(topic), provider);
  for (auto& publication : profile.Publications) {
    if (publication.Source.empty()) publication.Source = provider;
  }
  // Must come after the loop over the topics, since overrides are matched by SourceKey.
  applyExpertiseTopicOverrides(profile);
  return profile != before;
}

void applyExpertiseTopicOverrides(ExpertiseProfile& profile) {
  std::unordered_map<std::string, const ExpertiseTopicOverride*> overrideMap;
  for (const auto& edit : profile.TopicOverrides) {
    // The map points into TopicOverrides, which must not change while it is in use. Assigning lets
    // a later override of the same key replace an earlier one as a whole.
    if (!edit.Key.empty()) overrideMap[edit.Key] = &edit;
  }
  if (overrideMap.empty()) return;
  for (auto& topic : profile.Topics) {
    auto found = overrideMap.find(topic.SourceKey);
    if (found != overrideMap.end()) applyOverride(topic, *found->second);
  }
}

std::vector<ExpertiseTopic> activeExpertiseTopics(const std::vector<ExpertiseTopic>& topics) {
  std::vector<ExpertiseTopic> active;
  for (const auto& topic : topics) {
    if (!topic.Deleted && !isBlank(topic.Name)) active.push_back(topic);
  }
  return active;
}

std::vector<ExpertiseTopic> scoringExpertiseTopics(const std::vector<ExpertiseTopic>& topics) {
  std::vector<ExpertiseTopic> active = activeExpertiseTopics(topics);
  std::vector<TopicGroup> groups;
  std::unordered_map<std::string, std::size_t> groupOf;
  for (std::size_t i = 0; i < active.size(); ++i) {
    std::string key = norm(active[i].Name + "|" + active[i].Field);
    // A name and field that normalize to nothing cannot be grouped, so such a topic is left out of
    // the view.
    if (key.empty()) continue;
    auto [at, added] = groupOf.try_emplace(key, groups.size());
    if (added) groups.push_back({i, {}});
    TopicGroup& group = groups[at->second];
    // The strict comparison keeps the first topic on equal weights.
    if (active[i].Weight > active[group.kept].Weight) group.kept = i;
    // Normalized names make spellings of one provider count once, so they do not earn the bonus
    // for several providers.
    group.providers.insert(normalizeProviderName(active[i].Source));
  }
  std::vector<ExpertiseTopic> view;
  view.reserve(groups.size());
  for (const TopicGroup& group : groups) {
    ExpertiseTopic topic = active[group.kept];
    // The rise applies to the copy: 0.60 becomes 0.68, and 0.95 stops at 1.0.
    if (group.providers.size() > 1) topic.Weight = std::min(1.0, topic.Weight + 0.08);
    view.push_back(std::move(topic));
  }
  return view;
}

}  // namespace orvanta
