/*
 * Builds a new profile from the stored one by taking out what one provider reported before and
 * putting in its fresh result. The work happens on a copy, so the stored profile stays as it was
 * until the caller assigns the result. Topics and publications are swapped first, then the
 * provider's own fields are recorded, and the overall confidences are computed from those. The
 * user's topic edits and the summary come last because they depend on the final topic list.
 */
#include "expertise/provider_merge.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/dates.hpp"
#include "expertise/profile_summary.hpp"
#include "expertise/profile_topics.hpp"
#include "expertise/publications.hpp"

namespace orvanta {
namespace {

// Confidence added when both providers bring evidence.
constexpr std::int64_t kBothProvidersBonus = 5;

List<ExpertiseTopic> mergedTopics(const ExpertiseProfile& existing, const ExpertiseProfile& fresh,
                                  const std::string& provider) {
  List<ExpertiseTopic> topics = List<ExpertiseTopic>::emptyValue();
  for (const auto& topic : existing.Topics) {
    // Topics of the other provider keep their place ahead of the fresh ones; this provider's old
    // topics go even when the fresh result has none.
    if (normalizeProviderName(topic.Source) != provider) topics.push_back(topic);
  }
  for (const auto& topic : fresh.Topics) topics.push_back(ensureTopicMetadata(topic, provider));
  return topics;
}

List<PublicationEvidence> mergedPublications(const ExpertiseProfile& existing,
                                             const ExpertiseProfile& fresh,
                                             const std::string& provider) {
  std::vector<PublicationEvidence> kept;
  for (const auto& publication : existing.Publications) {
    // A publication that both providers reported survives with only the other one as its source,
    // so a fresh result that no longer lists it removes just this provider's claim.
    if (auto survivor = publicationWithoutProvider(publication, provider)) {
      kept.push_back(std::move(*survivor));
    }
  }
  std::vector<PublicationEvidence> incoming(fresh.Publications.begin(), fresh.Publications.end());
  // The source is overwritten before the merge so that a work the other provider also reported
  // shows two different sources there and gets the joint label.
  for (auto& publication : incoming) publication.Source = provider;
  return mergePublicationEvidence(kept, incoming, provider);
}

void recordOpenAlexResult(ExpertiseProfile& merged, const ExpertiseProfile& fresh,
                          const std::string& now) {
  // An empty id in the fresh result keeps the stored one, unlike the coauthor list below.
  if (!fresh.OpenAlexAuthorID.empty()) merged.OpenAlexAuthorID = fresh.OpenAlexAuthorID;
  if (!fresh.ORCID.empty()) merged.ORCID = fresh.ORCID;
  merged.CoauthorOpenAlexIDs = fresh.CoauthorOpenAlexIDs;  // an empty fresh list empties it
  merged.OpenAlexValidatedAt = now;
  merged.OpenAlexLastAttemptAt = now;
  merged.OpenAlexValidationStatus = "MATCHED";
  // The overall confidences of a fresh result are that provider's own, so they go into its
  // separate fields and the overall ones are fused again later.
  merged.OpenAlexIdentityConfidence = fresh.IdentityConfidence;
  merged.OpenAlexEvidenceConfidence = fresh.EvidenceConfidence;
}

void recordCrossrefResult(ExpertiseProfile& merged, const ExpertiseProfile& fresh,
                          const std::string& now) {
  merged.CrossrefValidatedAt = now;
  merged.CrossrefLastAttemptAt = now;
  merged.CrossrefValidationStatus = "MATCHED";
  merged.CrossrefIdentityConfidence = fresh.IdentityConfidence;
  merged.CrossrefEvidenceConfidence = fresh.EvidenceConfidence;
}

void fuseConfidences(ExpertiseProfile& p) {
  p.IdentityConfidence = std::max(p.OpenAlexIdentityConfidence, p.CrossrefIdentityConfidence);
  p.EvidenceConfidence = std::max(p.OpenAlexEvidenceConfidence, p.CrossrefEvidenceConfidence);
  // With 80 and 60 the result is 80 + 5 = 85; with 98 and 70 it is capped at 100. If one side is
  // 0, the larger value stands without the bonus.
  if (p.OpenAlexEvidenceConfidence > 0 && p.CrossrefEvidenceConfidence > 0) {
    p.EvidenceConfidence = std::min<std::int64_t>(100, p.EvidenceConfidence + kBothProvidersBonus);
  }
}

std::string mergedStatus(const std::string& existing, const std::string& fresh) {
  // A verified status is sticky: no later result from either provider lowers it.
  if (existing == "VERIFIED" || fresh == "VERIFIED") return "VERIFIED";
  return fresh.empty() ? existing : fresh;
}

List<std::string> mergedReasons(const List<std::string>& existing, const List<std::string>& fresh) {
  List<std::string> reasons = List<std::string>::emptyValue();
  std::unordered_set<std::string> seen;
  for (const auto* list : {&existing, &fresh}) {
    for (const auto& reason : *list) {
      if (!reason.empty() && seen.insert(reason).second) reasons.push_back(reason);
    }
  }
  return reasons;
}

}  // namespace

ExpertiseProfile mergeExpertiseProvider(const ExpertiseProfile& existing,
                                        const ExpertiseProfile& fresh, std::string_view provider) {
  std::string name = normalizeProviderName(provider);
  ExpertiseProfile merged = existing;
  ensureProfileTopicMetadata(merged);
  merged.Topics = mergedTopics(merged, fresh, name);
  merged.Publications = mergedPublications(merged, fresh, name);

  std::string now = nowISO();
  if (name == "OpenAlex") recordOpenAlexResult(merged, fresh, now);
  if (name == "Crossref") recordCrossrefResult(merged, fresh, now);
  // Must follow the recording step, since it reads the provider confidences just written.
  fuseConfidences(merged);
  merged.Status = mergedStatus(merged.Status, fresh.Status);
  merged.IdentityReasons = mergedReasons(merged.IdentityReasons, fresh.IdentityReasons);
  merged.UpdatedAt = now;

  applyExpertiseTopicOverrides(merged);
  rebuildProfileSummary(merged);
  return merged;
}

}  // namespace orvanta
