/*
 * A user's edit is kept as an override beside the topics and matched to its topic by key.
 * setTopicOverride checks the key, changes a copy of the override and stores it, and only then
 * lays the overrides over the profile and rebuilds the summary. A refused action or name therefore
 * leaves the stored edits as they were.
 */
#include "expertise/topic_edit.hpp"

#include <algorithm>
#include <string>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "expertise/profile_summary.hpp"
#include "expertise/profile_topics.hpp"

namespace orvanta {
namespace {

template <class Record, class Key>
auto findByKey(List<Record>& list, std::string_view key, Key Record::*member) {
  return std::find_if(list.begin(), list.end(), [&](const Record& r) { return r.*member == key; });
}

// Applies the action to the override; an unknown action or a blank name fails.
Status editOverride(ExpertiseTopicOverride& edit, std::string_view action, std::string_view name,
                    std::string_view field) {
  // Delete and restore touch only the flag, so a name and field set by an earlier update are kept.
  if (action == "delete") {
    edit.Deleted = true;
  } else if (action == "restore") {
    edit.Deleted = false;
  } else if (action == "update") {
    std::string trimmedName = trimSpace(name);
    if (trimmedName.empty()) return fail("category name required");
    edit.Name = std::move(trimmedName);
    edit.Field = trimSpace(field);
    edit.Deleted = false;
  } else {
    return fail("unsupported category action");
  }
  return {};
}

// The summary comes second, so it is rebuilt from the profile as the overrides leave it.
void showEdits(ExpertiseProfile& profile) {
  applyExpertiseTopicOverrides(profile);
  rebuildProfileSummary(profile);
}

}  // namespace

Status setTopicOverride(ExpertiseProfile& profile, std::string_view key, std::string_view action,
                        std::string_view name, std::string_view field) {
  ensureProfileTopicMetadata(profile);
  auto topic = findByKey(profile.Topics, key, &ExpertiseTopic::SourceKey);
  auto stored = findByKey(profile.TopicOverrides, key, &ExpertiseTopicOverride::Key);
  bool hasTopic = topic != profile.Topics.end();
  bool hasOverride = stored != profile.TopicOverrides.end();

  // A reset of a category the person does not hold is refused as a delete
  // is: answered as done, it would rewrite the state and ask for matching.
  if (!hasTopic && !hasOverride) return fail("expertise category not found");
  if (action == "reset") {
    if (hasOverride) profile.TopicOverrides.erase(stored);
    showEdits(profile);
    return {};
  }

  // Without an override the topic exists, because the check above refused a key with neither, so
  // reading through it here is valid. Working on a copy keeps a failed edit out of the list.
  ExpertiseTopicOverride edit = hasOverride
                                    ? *stored
                                    : ExpertiseTopicOverride{.Key = std::string(key),
                                                             .Source = topic->Source,
                                                             .OriginalName = topic->OriginalName};
  if (auto edited = editOverride(edit, action, name, field); !edited) return edited;
  // One reading of the clock serves both the override and the profile, so their times agree.
  std::string now = nowISO();
  edit.UpdatedAt = now;
  if (hasOverride) {
    *stored = std::move(edit);
  } else {
    profile.TopicOverrides.push_back(std::move(edit));
  }
  showEdits(profile);
  profile.UpdatedAt = now;
  return {};
}

}  // namespace orvanta
