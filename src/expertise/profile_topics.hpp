#pragma once

// Provider names, topic keys and the topic views of an expertise profile.
// Pure functions over values or over a profile the caller owns.

#include <string>
#include <string_view>
#include <vector>

#include "expertise/expertise_records.hpp"

namespace orvanta {

// "OpenAlex" for any text naming OpenAlex (also one naming both providers),
// else "Crossref" for one naming Crossref, "Unknown" for a blank text, and
// any other text trimmed with its case kept.
std::string normalizeProviderName(std::string_view provider);

// The lower-cased provider name, ":" and the trimmed topic id, or, without
// an id, the letters and digits of name, field and subfield run together.
std::string topicStableKey(std::string_view provider, const ExpertiseTopic& topic);

// Fills a missing source, original name and stable key; the id is never changed.
ExpertiseTopic ensureTopicMetadata(ExpertiseTopic topic, std::string_view provider);

// Back-fills a profile saved by an earlier version (topic sources and keys,
// publication sources, per-provider confidences) and applies the person's
// topic overrides again.
void ensureProfileTopicMetadata(ExpertiseProfile& profile);

// Shows each stored override on the topic with its key; later overrides of
// one key win. Topics without an override keep their marks.
void applyExpertiseTopicOverrides(ExpertiseProfile& profile);

// Topics that are not deleted and have a name, in order.
std::vector<ExpertiseTopic> activeExpertiseTopics(const std::vector<ExpertiseTopic>& topics);

// The topic view scoring reads: one topic per name and field (the strongest,
// the first on ties), raised by 0.08 up to 1.0 when more than one provider
// reported it.
std::vector<ExpertiseTopic> scoringExpertiseTopics(const std::vector<ExpertiseTopic>& topics);

}  // namespace orvanta
