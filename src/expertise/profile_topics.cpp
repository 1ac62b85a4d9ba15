#include "expertise/profile_topics.hpp"

namespace orvanta {

// Joins with the scholarly profile rules; until then a stored profile stays as loaded.
void ensureProfileTopicMetadata(ExpertiseProfile&) {}

}  // namespace orvanta
