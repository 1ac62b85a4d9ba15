#pragma once

// The explanations beside each ranked result: a strategic assessment, the
// reasons, the concerns and the positioning advice, chosen by fixed
// thresholds from the scores the deep analysis computed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "ideamatch/idea_match_records.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

// The clock of the runway concern: the program's one clock.
TimePoint timeNowForIdeaMatch();

// What the explanations read of one analysed opportunity.
struct ideaMatchExplainInput {
  ideaMatchDimensionScores D{};
  // What the idea's best-retrieved opportunities reach: a dimension below its
  // threshold is called weak only when it is also below this level, for an
  // idea whose sentences align weakly with every call would otherwise read
  // as weak against its best one. Without it the thresholds alone decide.
  std::optional<ideaMatchDimensionScores> Peers{};
  // The result's label is "Strong fit" or better: see
  // `ideaMatchConcernsAgreeWithBand`.
  bool StrongLabel = false;
  bool Grounded = false;
  std::int64_t ResearcherFit = 0;
  std::int64_t ProfileFit = 0;
  std::string MechanismText{};
  // The mechanism's sentence is a concern though its score is 45 or more: an
  // idea that states another mechanism against a research call.
  bool MechanismConcern = false;
};

// fit: the fit the result's band is read from, so that the lead sentence
// and the label agree.
std::string ideaMatchStrategicAssessment(const ideaMatchDimensionScores& d, std::int64_t fit,
                                         bool grounded, std::int64_t researcherFit,
                                         std::int64_t profileFit);
std::string ideaMatchEvidenceBullet(const ideaMatchEvidencePair& pair);
// pairs: problem, objectives, program intent, methods, outcomes.
std::vector<std::string> ideaMatchDetailedWhy(const ideaMatchExplainInput& in,
                                              const std::vector<ideaMatchEvidencePair>& pairs,
                                              const std::vector<std::string>& concepts,
                                              const std::vector<std::string>& shared,
                                              const std::vector<ideaMatchProfileEvidence>& profile);
std::vector<std::string> ideaMatchDeepConcerns(const Opportunity& o,
                                               const ideaMatchExplainInput& in,
                                               std::int64_t evidenceQuality);
// A result labelled "Strong fit" or better keeps no concern that calls its
// objectives, program intent, domain or methods weak (the deterministic
// analysis leaves them out when it knows the label; an engine that moves the
// fit afterwards drops them here). Its label comes from a
// fit bounded by every cap, so a dimension weak enough to matter has already
// lowered it; what remains is a dimension whose sentences align less than its
// retrieval, which on real awards names the funding programme far more
// reliably than sentence alignment does.
void ideaMatchConcernsAgreeWithBand(ideaMatchResult& r);
std::vector<std::string> ideaMatchDeepPositioning(const ideaMatchExplainInput& in,
                                                  const std::vector<std::string>& concepts);

// Whole calendar days from today's local date to the deadline's date;
// nothing for "Rolling", an empty or an unreadable deadline.
std::optional<long long> ideaMatchRunwayDays(std::string_view deadline);

}  // namespace orvanta
