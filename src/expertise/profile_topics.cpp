#include "expertise/profile_topics.hpp"

namespace orvanta {

// Joins with the scholarly profile rules; until then a stored profile stays as loaded.
bool ensureProfileTopicMetadata(ExpertiseProfile&) { return false; }

}  // namespace orvanta
