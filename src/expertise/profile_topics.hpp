#pragma once

#include "expertise/expertise_records.hpp"

namespace orvanta {

// Back-fills the topic metadata of a profile saved by an earlier version and
// applies the person's topic overrides again. Returns whether it changed the
// profile.
bool ensureProfileTopicMetadata(ExpertiseProfile& profile);

}  // namespace orvanta
