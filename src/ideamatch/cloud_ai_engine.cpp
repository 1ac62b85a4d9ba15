/*
 * Scores funding opportunities against an idea's abstract in two passes: text embeddings for the
 * whole list, then an AI judge for a shortlist. applyIdeaMatchAI drives the run and writes its
 * scores into the candidates in place. The order matters, because the shortlist and the final
 * blend both read the embedding fit stored by the first pass. A failed embedding call ends the run
 * with an error, while a failed judge batch becomes a warning and leaves its candidates on their
 * first-pass scores.
 */
#include "ideamatch/cloud_ai_engine.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "core/api_keys.hpp"
#include "core/text.hpp"
#include "expertise/profile_topics.hpp"
#include "ideamatch/cloud_ai_service.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/neural_judge.hpp"

namespace orvanta {
namespace {

double d(std::int64_t x) { return static_cast<double>(x); }

// Vectors that are empty, differ in length or are all zeros count as unrelated (0), which also
// keeps the division below from dividing by zero.
double embeddingCosine(const Embedding& a, const Embedding& b) {
  if (a.empty() || a.size() != b.size()) return 0;
  double dot = 0, na = 0, nb = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  if (na == 0 || nb == 0) return 0;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

// The separator goes in only once there is text, so leading empty entries vanish while later ones
// leave a gap: "", "a", "", "b" joined with "," gives "a,,b".
std::string joinLines(const std::vector<std::string>& lines, std::string_view sep) {
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += sep;
    out += line;
  }
  return out;
}

// ---- candidate pool

using Key = std::function<double(const ideaMatchResult&)>;

// Candidate positions ordered by key, highest first; equal keys keep the
// candidates' order.
std::vector<std::size_t> rankedBy(const std::vector<ideaMatchDeepCandidate>& candidates,
                                  std::vector<std::size_t> order, const Key& key) {
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return key(candidates[a].Result) > key(candidates[b].Result);
  });
  return order;
}

std::vector<std::size_t> allPositions(std::size_t n) {
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  return order;
}

double solicitationKey(const ideaMatchResult& r) { return d(r.CurrentSolicitationFit); }
double embeddingKey(const ideaMatchResult& r) { return d(r.AIEmbeddingFit); }
double memoryKey(const ideaMatchResult& r) { return d(r.ProgramMemoryFit); }
// An unweighted sum, used only to order the candidates that may fill leftover room in the pool.
double mechanismKey(const ideaMatchResult& r) {
  return d(r.Dimensions.ProgramIntent + r.Dimensions.Mechanism + r.Dimensions.Domain);
}
// Decides who stays when the pool is over its limit. Fits of 80 (embedding), 60 (solicitation) and
// 50 (memory) give 38.4 + 25.2 + 5 = 68.6.
double trimKey(const ideaMatchResult& r) {
  return 0.48 * d(r.AIEmbeddingFit) + 0.42 * d(r.CurrentSolicitationFit) +
         0.10 * d(r.ProgramMemoryFit);
}

// ---- judging

ideaMatchAIJudgeInput judgeInput(const Opportunity& o, const ideaMatchResult& r) {
  // The id comes from the result, not the opportunity, so the judge's answer can be matched back
  // even when a blank opportunity is passed in.
  return {.OpportunityID = r.OpportunityID,
          .Title = o.Title,
          .Sponsor = o.Sponsor,
          .Agency = o.Agency,
          .Number = o.Number,
          .OpportunityType = o.OpportunityType,
          .Directorate = o.Directorate,
          .Synopsis = cutToBytes(trimSpace(o.Synopsis), 7000),
          .Eligibility = o.Eligibility,
          .DeterministicCurrentFit = r.CurrentSolicitationFit,
          .EmbeddingFit = r.AIEmbeddingFit,
          .ProgramMemoryFit = r.ProgramMemoryFit};
}

// Both parts can be filled at once: Failures holds failed calls as well as notes on ids left out
// of otherwise good answers.
struct Judgments {
  std::map<std::string, ideaMatchAIJudge> ByID;
  std::vector<std::string> Failures;
};

// The ids of a batch its answer left without a judgment, as a warning;
// nothing when every one was judged. Those keep their embedding-fused
// reading, so the user is told the judge did not speak for them.
std::optional<std::string> unansweredInBatch(const std::vector<ideaMatchAIJudgeInput>& batch,
                                             const std::vector<ideaMatchAIJudge>& judged) {
  std::set<std::string_view> answered;
  for (const ideaMatchAIJudge& j : judged) answered.insert(j.OpportunityID);
  std::vector<std::string> missing;
  // Only ids of this batch are counted, so extra ids in the answer cannot raise the total. Two ids
  // left out of eight read "answered 6 of 8".
  for (const ideaMatchAIJudgeInput& in : batch)
    if (!answered.contains(in.OpportunityID)) missing.push_back(in.OpportunityID);
  if (missing.empty()) return std::nullopt;
  return "AI judge answered " + std::to_string(batch.size() - missing.size()) + " of " +
         std::to_string(batch.size()) + " opportunities; not judged: " + joinLines(missing, ", ");
}

// The pool's ids in batches of 8, one call after another. A failing batch is
// noted and the next one goes on, and so are the ids a batch's answer left
// out; a later judgment of an id replaces an earlier one, and ids outside
// the pool are ignored.
Judgments judgePool(const Context& ctx, const ideaMatchEngineInput& in,
                    const std::vector<std::size_t>& pool, std::string_view profile,
                    const std::unordered_map<std::string_view, const Opportunity*>& opps) {
  std::set<std::string_view> poolIDs;
  for (std::size_t at : pool) poolIDs.insert(in.Candidates[at].Result.OpportunityID);
  Judgments out;
  // Stands in for a candidate whose id matches no opportunity; it is still judged, on its scores
  // and id with blank texts.
  const Opportunity none;
  for (std::size_t start = 0; start < pool.size(); start += kJudgeBatchSize) {
    std::vector<ideaMatchAIJudgeInput> batch;
    for (std::size_t i = start; i < std::min(pool.size(), start + kJudgeBatchSize); ++i) {
      const ideaMatchResult& r = in.Candidates[pool[i]].Result;
      auto found = opps.find(r.OpportunityID);
      batch.push_back(judgeInput(found != opps.end() ? *found->second : none, r));
    }
    Result<std::vector<ideaMatchAIJudge>> judged =
        ideaMatchJudgeProvider(ctx, in.Abstract, profile, batch);
    if (!judged) {
      out.Failures.push_back(judged.error().text());
      continue;
    }
    if (auto unanswered = unansweredInBatch(batch, *judged))
      out.Failures.push_back(std::move(*unanswered));
    // The check is against the whole pool rather than this batch, so a judgment for another
    // batch's id is kept too.
    for (ideaMatchAIJudge& j : *judged) {
      if (poolIDs.contains(j.OpportunityID)) out.ByID.insert_or_assign(j.OpportunityID, j);
    }
  }
  return out;
}

void prependAll(std::vector<std::string>& lines, const std::vector<std::string>& first) {
  lines.insert(lines.begin(), first.begin(), first.end());
}

// Replaces the provisional scores with a blend led by the judge. Solicitation fit 60, judge 80 and
// embedding 70 give 4.8 + 64 + 8.4 = 77.2 before clamping and caps.
void fuseJudgment(ideaMatchResult& r, const ideaMatchAIJudge& j, bool selected) {
  r.AIJudgeFit = ideaMatchClampScore(d(j.OverallFit));
  r.AIJudgeConfidence = ideaMatchClampScore(d(j.Confidence));
  r.AIMechanismMismatch = j.MechanismMismatch;
  // Runs before the blend so that a validated fit, not the judge's raw one, carries the 0.80
  // weight. The caps below still apply to it.
  if (const ideaMatchHistoricalValidation v = ideaMatchAIHistoricalValidation(r, r.AIJudgeFit);
      v.Validated) {
    r.AIJudgeFit = v.Fit;
  }
  std::int64_t idea = ideaMatchClampScore(0.08 * d(r.CurrentSolicitationFit) +
                                          0.80 * d(r.AIJudgeFit) + 0.12 * d(r.AIEmbeddingFit));
  // A weak mechanism, by either the judge's or the deterministic score, holds the idea to 49
  // however good the rest is. Weak program intent caps at 55 only when both readings are low, and
  // needs no test after the stricter cap.
  if (j.MechanismMismatch || j.MechanismFit < 35 || r.Dimensions.Mechanism < 30) {
    idea = std::min<std::int64_t>(idea, 49);
  } else if (j.ProgramIntentFit < 35 && r.Dimensions.ProgramIntent < 40) {
    idea = std::min<std::int64_t>(idea, 55);
  }
  r.IdeaFit = r.OverallFit = idea;
  r.AIInvestigatorFit = ideaMatchClampScore(d(j.InvestigatorFit));
  // Investigator fit touches OverallFit only, and only when a faculty member is selected; IdeaFit
  // stays about the idea alone. Idea 70 with investigator 50 gives 61.6 + 6 = 67.6 before
  // clamping.
  if (selected) r.OverallFit = ideaMatchClampScore(0.88 * d(idea) + 0.12 * d(r.AIInvestigatorFit));
  if (!j.Why.empty()) r.Why.insert(r.Why.begin(), "AI judge: " + joinLines(j.Why, " "));
  prependAll(r.Concerns, j.Concerns);
  prependAll(r.Positioning, j.Positioning);
  r.AnalysisConfidence = ideaMatchClampScore(0.20 * d(r.AIEmbeddingFit) +
                                             0.25 * d(r.EvidenceQuality) + 0.55 * d(j.Confidence));
  // Must follow the last change to OverallFit, or the band would describe an older score.
  r.Band = ideaMatchDeepFitBand(r.OverallFit);
}

}  // namespace

// Fills in names only; applyIdeaMatchAI adds the counts, the assisted flag and any warning.
ideaMatchAIStatus ideaMatchOpenAIStatus() {
  ideaMatchAIStatus status;
  status.Engine = "openai";
  status.Model = kOpenAIJudgeModel;
  status.EmbeddingModel = kOpenAIEmbeddingModel;
  return status;
}

// Stretches the cosine range 0.2 to 0.85 over 0 to 100, so 0.525 gives 50. Values outside that
// range are left to the clamp.
std::int64_t embeddingFit(const Embedding& a, const Embedding& b) {
  return ideaMatchClampScore((embeddingCosine(a, b) - 0.2) / 0.65 * 100);
}

// The title and short fields lead, so the 9000-byte cut normally falls on the synopsis or
// eligibility text.
std::string ideaMatchAIText(const Opportunity& o) {
  const std::string joined = joinLines({o.Title, o.Sponsor, o.Agency, o.Number, o.OpportunityType,
                                        o.Directorate, o.Synopsis, o.Eligibility},
                                       "\n");
  return cutToBytes(trimSpace(joined), 9000);
}

// An empty id means nobody is selected and gives an empty profile. The limits of 12 topics and 8
// publications count positions, so a blank entry uses up a place without being replaced by a later
// one.
std::string compactFacultyAIProfile(const State& s, const Faculty& person) {
  if (person.ID.empty()) return "";
  const auto [department, institution] = ideaMatchDepartmentInstitution(s, person);
  std::vector<std::string> lines{"Faculty: " + person.Name,
                                 "Title/role: " + trimSpace(person.Title),
                                 "Institution: " + institution, "Department: " + department};
  std::vector<std::string> topics;
  const std::vector<ExpertiseTopic> scoring = scoringExpertiseTopics(person.Expertise.Topics);
  for (std::size_t i = 0; i < std::min<std::size_t>(scoring.size(), 12); ++i) {
    if (!trimSpaceView(scoring[i].Name).empty()) topics.push_back(scoring[i].Name);
  }
  if (!topics.empty()) lines.push_back("Validated topics: " + joinLines(topics, ", "));
  const auto& publications = person.Expertise.Publications;
  for (std::size_t i = 0; i < std::min<std::size_t>(publications.size(), 8); ++i) {
    if (!trimSpaceView(publications[i].Title).empty())
      lines.push_back("Publication: " + publications[i].Title);
  }
  return joinLines(lines, "\n");
}

// Takes the union of three top lists, so a candidate strong on one measure gets in despite weak
// others, then fills or trims towards the limit. The result is a set of ids, so candidates sharing
// an id collapse into one entry.
std::set<std::string> ideaMatchAICandidatePool(
    const std::vector<ideaMatchDeepCandidate>& candidates, std::int64_t maxPool) {
  const std::size_t limit = maxPool <= 0 ? kCloudAIPoolSize : static_cast<std::size_t>(maxPool);
  const std::vector<std::size_t> all = allPositions(candidates.size());
  std::vector<bool> chosen(candidates.size(), false);
  std::size_t count = 0;
  // Counts a position once even when several lists pick it, which keeps the room check below
  // correct.
  const auto choose = [&](std::size_t at) {
    if (!chosen[at]) {
      chosen[at] = true;
      ++count;
    }
  };
  for (const auto& [key, leaders] :
       {std::pair<Key, std::size_t>{solicitationKey, 42}, {embeddingKey, 42}, {memoryKey, 18}}) {
    const std::vector<std::size_t> order = rankedBy(candidates, all, key);
    for (std::size_t i = 0; i < std::min(leaders, order.size()); ++i) choose(order[i]);
  }
  // Strong mechanisms the top lists missed, while room is left.
  for (std::size_t at : rankedBy(candidates, all, mechanismKey)) {
    if (count >= limit) break;
    if (candidates[at].Result.Dimensions.Mechanism >= 55) choose(at);
  }
  std::vector<std::size_t> picked;
  for (std::size_t at : all)
    if (chosen[at]) picked.push_back(at);
  // The top lists are taken without checking the limit; with no overlap they alone bring 42 + 42 +
  // 18 = 102 candidates.
  if (picked.size() > limit) {
    picked = rankedBy(candidates, std::move(picked), trimKey);
    picked.resize(limit);
  }
  std::set<std::string> ids;
  for (std::size_t at : picked) ids.insert(candidates[at].Result.OpportunityID);
  return ids;
}

Result<ideaMatchAIStatus> applyIdeaMatchAI(const Context& ctx, const ideaMatchEngineInput& in) {
  if (configuredOpenAIKey().empty()) return fail("OpenAI API key is not configured");
  // The abstract goes first, so the opportunity at index i has its vector at i + 1; the lookup
  // below depends on this layout.
  std::vector<std::string> texts{in.Abstract};
  for (const Opportunity& o : in.Opps) texts.push_back(ideaMatchAIText(o));
  Result<std::vector<Embedding>> embedded = cachedOpenAIEmbeddings(ctx, texts);
  if (!embedded) {
    Error e = embedded.error().wrap("AI semantic retrieval failed");
    e.message = redactKey(e.message, configuredOpenAIKey());
    return fail(e);
  }

  // Both maps borrow their keys from in.Opps, which must stay unchanged while they are used. For a
  // repeated id the first opportunity wins in both.
  std::unordered_map<std::string_view, const Opportunity*> opps;
  std::unordered_map<std::string_view, std::int64_t> fits;
  for (std::size_t i = 0; i < in.Opps.size(); ++i) {
    opps.emplace(in.Opps[i].ID, &in.Opps[i]);
    fits.emplace(in.Opps[i].ID, embeddingFit((*embedded)[0], (*embedded)[i + 1]));
  }
  for (ideaMatchDeepCandidate& c : in.Candidates) {
    ideaMatchResult& r = c.Result;
    auto fit = fits.find(r.OpportunityID);
    r.AIEmbeddingFit = fit != fits.end() ? fit->second : 0;
    r.ProgramMemoryBonus = 0;
    // This score is final for candidates the judge never rates. Solicitation fit 60 and embedding
    // fit 80 give 25.2 + 46.4 = 71.6 before clamping.
    r.IdeaFit = r.OverallFit =
        ideaMatchClampScore(0.42 * d(r.CurrentSolicitationFit) + 0.58 * d(r.AIEmbeddingFit));
  }
  ideaMatchAIStatus status = ideaMatchOpenAIStatus();
  status.Assisted = true;
  status.Embedded = static_cast<std::int64_t>(in.Opps.size());

  // Must come after the loop above, since the pool ranks by the embedding fits just stored.
  const std::set<std::string> poolIDs = ideaMatchAICandidatePool(in.Candidates, kCloudAIPoolSize);
  status.CandidatePool = static_cast<std::int64_t>(poolIDs.size());
  std::vector<std::size_t> pool;
  // The id set has lost the ranking, so it is rebuilt here and the closest matches go to the judge
  // in the first batches.
  for (std::size_t at : rankedBy(in.Candidates, allPositions(in.Candidates.size()), embeddingKey))
    if (poolIDs.contains(in.Candidates[at].Result.OpportunityID)) pool.push_back(at);
  const Judgments judged =
      judgePool(ctx, in, pool, compactFacultyAIProfile(in.Snapshot, in.Selected), opps);

  status.Judged = static_cast<std::int64_t>(judged.ByID.size());
  if (!judged.Failures.empty()) {
    // Error texts of any provider reach the reply, the progress record and the log.
    status.Warning = redactKey(
        "Some AI judge batches failed; ORVANTA retained exhaustive embedding + deterministic "
        "scores for those candidates. " +
            joinLines(judged.Failures, " | "),
        configuredOpenAIKey());
  }
  const bool selected = !in.Selected.ID.empty();
  for (ideaMatchDeepCandidate& c : in.Candidates) {
    ideaMatchResult& r = c.Result;
    if (auto j = judged.ByID.find(r.OpportunityID); j != judged.ByID.end()) {
      fuseJudgment(r, j->second, selected);
    } else {
      // Clears the judge's fields so that no earlier values remain beside a score the judge had no
      // part in.
      r.AIJudgeFit = r.AIJudgeConfidence = 0;
      r.Band = ideaMatchDeepFitBand(r.OverallFit);
    }
  }
  return status;
}

}  // namespace orvanta
