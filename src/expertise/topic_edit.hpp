#pragma once

#include <string_view>

#include "core/error.hpp"
#include "expertise/expertise_records.hpp"

namespace orvanta {

// The user's edit of the topic with the stable key: "update" (a new name and
// field; also restores), "delete", "restore", or "reset" (forgets the stored
// edit; the topic shows its provider's values again once the provider's
// topics are next replaced). The edit is stored as an override so that it
// survives later validations. A key the profile holds neither as a topic nor
// as an edit fails with "expertise category not found", whatever the action.
// A failure stores no edit.
Status setTopicOverride(ExpertiseProfile& profile, std::string_view key, std::string_view action,
                        std::string_view name, std::string_view field);

}  // namespace orvanta
