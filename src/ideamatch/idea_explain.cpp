/*
 * Turns the scores and evidence of one analysed opportunity into sentences for the reader. Each
 * list builder tests fixed thresholds in a fixed sequence, appends a sentence per hit and then
 * cuts the list from the back, so the order of the tests is the order of priority. The builders
 * share no mutable state; the one outside input is the clock, read for the deadline concern.
 * Filtering concerns by band is a separate, later step that works on the finished list and
 * recognises sentences by their exact text.
 */
#include "ideamatch/idea_explain.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "ideamatch/idea_fit.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "ideamatch/idea_sentences.hpp"

namespace orvanta {
namespace {

// Stops at the shorter of n and the list's size, so a short list is joined whole and an empty one
// gives an empty string.
std::string joinFirst(const std::vector<std::string>& xs, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < xs.size() && i < n; ++i) {
    if (i > 0) out += ", ";
    out += xs[i];
  }
  return out;
}

// The thresholds are tested from the highest down, so the first hit is the best band reached. Each
// sentence ends in a space because the caller appends its next sentence directly.
std::string leadSentence(std::int64_t fit) {
  if (fit >= kIdeaMatchExcellentFit)
    return "This is a high-confidence scientific/programmatic match. ";
  if (fit >= kIdeaMatchStrongFit) {
    return "This is a credible match with specific strengths and some proposal-positioning "
           "work still required. ";
  }
  if (fit >= kIdeaMatchPossibleFit) return "This is a plausible but not automatic match. ";
  return "This is an exploratory catalog match rather than a strong recommendation. ";
}

// These four texts are constants because they are used twice: ideaMatchDeepConcerns writes them
// and dimensionConcern recognises them later by comparison. A concern that should disappear with a
// strong fit has to be added in both places.
constexpr std::string_view kObjectivesConcern =
    "The proposed scientific objectives do not map cleanly to the strongest stated objectives in "
    "this opportunity. Do not rely on topic overlap alone; verify that the full solicitation "
    "would accept the actual research question.";
constexpr std::string_view kIntentConcern =
    "Program-intent alignment is weak. The opportunity may mention related technology, but its "
    "funding purpose is not strongly aligned with what the abstract is trying to accomplish.";
constexpr std::string_view kDomainConcern =
    "The research domain is only weakly connected. This is likely an interdisciplinary stretch "
    "unless the full solicitation contains a relevant track not visible in the local synopsis.";
constexpr std::string_view kMethodsConcern =
    "The proposed technical approach is not well supported by method language in the opportunity "
    "record. Check whether the program is method-restrictive or simply broad.";

// Compares the whole sentence, so a concern with a number or name formatted into it would never be
// recognised. Mechanism, researcher, sparse-record, eligibility and deadline concerns are not in
// the set and therefore stay.
bool dimensionConcern(std::string_view concern) {
  return concern == kObjectivesConcern || concern == kIntentConcern || concern == kDomainConcern ||
         concern == kMethodsConcern;
}

// Recognises placeholder pairs by the opening words of their texts, case included. If the wording
// is changed where the pairs are built, it must change here too, or the placeholders become
// bullets.
bool neutralPair(const ideaMatchEvidencePair& p) {
  return p.IdeaExcerpt.starts_with("The abstract does not") ||
         p.OpportunityText.starts_with("The opportunity record appears flexible");
}

// Picks at most three pairs with an alignment of 48 or more. It sorts a copy, so the caller's list
// keeps its order.
std::vector<std::string> evidenceBullets(const std::vector<ideaMatchEvidencePair>& pairs) {
  std::vector<ideaMatchEvidencePair> sorted = pairs;
  // Stable, so pairs of equal alignment stay in the order the caller gave them.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.Alignment > b.Alignment; });
  std::vector<std::string> out;
  std::unordered_set<std::string> used;
  for (const ideaMatchEvidencePair& p : sorted) {
    if (p.Alignment < 48 || neutralPair(p)) continue;
    // Pairs with the same two texts give one bullet. As the list is already sorted, the one kept
    // is the best aligned, and its dimension is the one named.
    if (!used.insert(ideaMatchEvidencePairKey(p)).second) continue;
    out.push_back(ideaMatchEvidenceBullet(p));
    if (out.size() == 3) break;
  }
  return out;
}

}  // namespace

TimePoint timeNowForIdeaMatch() { return clock::now(); }

std::string ideaMatchStrategicAssessment(const ideaMatchDimensionScores& d, std::int64_t fit,
                                         bool grounded, std::int64_t researcherFit,
                                         std::int64_t profileFit) {
  // Mechanism and Retrieval are left out, so they can never be named as what drives the match. On
  // a tie the order of this table decides: with Objectives and Domain both at 80 and the rest
  // lower, the sentence names research objectives, then research domain.
  std::vector<std::pair<std::string_view, std::int64_t>> dims = {
      {"Scientific problem", d.Problem},   {"Research objectives", d.Objectives},
      {"Program intent", d.ProgramIntent}, {"Research domain", d.Domain},
      {"Methods / approach", d.Methods},   {"Expected outcomes", d.Outcomes}};
  std::stable_sort(dims.begin(), dims.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string out = leadSentence(fit) + "The match is driven by " + toLowerUnicode(dims[0].first) +
                    " and " + toLowerUnicode(dims[1].first) + ".";
  // Without a researcher the two fits say nothing, and their default of 0 would otherwise trigger
  // the warning below.
  if (!grounded) return out;
  // Praise needs both fits to be high, while one low fit is enough for the warning. Values between
  // add nothing: 80 and 60 meet neither test.
  if (researcherFit >= 70 && profileFit >= 65) {
    out +=
        " The selected researcher's record materially strengthens credibility for the "
        "proposed direction.";
  } else if (researcherFit < 45 || profileFit < 45) {
    out +=
        " The idea may fit better than the selected researcher's current evidence base, so "
        "reviewer credibility would need to be addressed.";
  }
  return out;
}

std::string ideaMatchEvidenceBullet(const ideaMatchEvidencePair& pair) {
  // An unaligned pair gives an empty string, which a caller must not show as a bullet.
  // evidenceBullets cannot meet this case, since it starts at 48.
  if (pair.Alignment <= 0) return {};
  return fmt::format(
      "{} alignment is {}/100. The analysis maps the idea's \"{}\" to the opportunity's \"{}\".",
      pair.Dimension, pair.Alignment, ideaMatchExcerpt(pair.IdeaExcerpt, 112),
      ideaMatchExcerpt(pair.OpportunityText, 126));
}

// Collects reasons in order: up to three evidence bullets, then one sentence each for domain or
// terminology, mechanism and researcher. The list is empty when none of these sources qualifies.
std::vector<std::string> ideaMatchDetailedWhy(
    const ideaMatchExplainInput& in, const std::vector<ideaMatchEvidencePair>& pairs,
    const std::vector<std::string>& concepts, const std::vector<std::string>& shared,
    const std::vector<ideaMatchProfileEvidence>& profile) {
  std::vector<std::string> why = evidenceBullets(pairs);
  // Shared terms are only a fallback for missing concepts, so the two sentences never appear
  // together.
  if (!concepts.empty()) {
    why.push_back(fmt::format(
        "Research-domain evidence is {}/100, with shared or directly related concepts in {}.",
        in.D.Domain, joinFirst(concepts, 4)));
  } else if (!shared.empty()) {
    why.push_back(
        "The strongest distinctive terminology shared by the idea and solicitation includes " +
        joinFirst(shared, 5) + ".");
  }
  // The same mechanism text serves as a reason here and as a concern in ideaMatchDeepConcerns. The
  // conditions exclude each other, so one input never shows it in both lists; an unflagged score
  // from 45 to 69 shows it in neither.
  if (in.D.Mechanism >= 70 && !in.MechanismConcern && !trimSpaceView(in.MechanismText).empty())
    why.push_back(in.MechanismText);
  if (in.Grounded) {
    if (!profile.empty()) {
      // The first entry is the strongest publication only if the list is sorted, as
      // ideaMatchProfileEvidencePrepared returns it.
      const ideaMatchProfileEvidence& p = profile.front();
      why.push_back(fmt::format(
          "Researcher grounding is supported by {} ({}): {}/100 to the idea and {}/100 to this "
          "opportunity.",
          quoteText(p.Title), p.Year, p.IdeaFit, p.OpportunityFit));
    } else if (in.ResearcherFit >= 50 || in.ProfileFit >= 50) {
      why.push_back(
          fmt::format("The selected research profile contributes moderate supporting evidence "
                      "(researcher→opportunity {}/100; idea→profile {}/100), but no single stored "
                      "publication dominates the explanation.",
                      in.ResearcherFit, in.ProfileFit));
    }
  }
  // The branches above add at most 3 + 1 + 1 + 1 = 6 entries, so this limit starts to cut only
  // when another reason is added.
  if (why.size() > 6) why.resize(6);
  return why;
}

// The word is compared with its exact case before any parsing. The result is not limited to coming
// dates; the caller tests the range it needs.
std::optional<long long> ideaMatchRunwayDays(std::string_view deadline) {
  if (deadline == "Rolling") return std::nullopt;
  std::optional<CivilDate> due = parseCivilDate(deadline);
  if (!due) return std::nullopt;
  return daysBetween(localDate(timeNowForIdeaMatch()), *due);
}

// Up to ten concerns can apply but five are kept, so the order below matters: a mechanism concern
// plus four weak dimensions already fill the list, and a near deadline is then not mentioned.
std::vector<std::string> ideaMatchDeepConcerns(const Opportunity& o,
                                               const ideaMatchExplainInput& in,
                                               std::int64_t evidenceQuality) {
  const ideaMatchDimensionScores& d = in.D;
  // The member pointer reads the same dimension from the result and from its peers. Both
  // comparisons are strict: Objectives at 40 is under the threshold of 45 and is weak against
  // peers at 44, but not against peers at 40 or 38.
  const auto weak = [&in](std::int64_t ideaMatchDimensionScores::*dim, std::int64_t threshold) {
    return !in.StrongLabel && in.D.*dim < threshold && (!in.Peers || in.D.*dim < (*in.Peers).*dim);
  };
  using D = ideaMatchDimensionScores;
  std::vector<std::string> out;
  // Tested without the weak() helper, so neither a strong label nor low peers can silence a
  // mechanism problem.
  if (d.Mechanism < 45 || in.MechanismConcern) out.push_back(in.MechanismText);
  if (weak(&D::Objectives, 45)) out.emplace_back(kObjectivesConcern);
  if (weak(&D::ProgramIntent, 45)) out.emplace_back(kIntentConcern);
  if (weak(&D::Domain, 35)) out.emplace_back(kDomainConcern);
  if (weak(&D::Methods, 42)) out.emplace_back(kMethodsConcern);
  // Both profile concerns need Grounded, because the fits default to 0 and would otherwise count
  // as low.
  if (in.Grounded && in.ResearcherFit < 45) {
    out.push_back(
        "The selected researcher's existing evidence is not a strong direct match to this "
        "program. The proposal may need a collaborator or a clearer bridge from prior work.");
  }
  if (in.Grounded && in.ProfileFit < 45) {
    out.push_back(
        "The idea itself extends beyond the strongest evidence in the selected research profile. "
        "Explain the intellectual progression rather than presenting the work as an abrupt "
        "pivot.");
  }
  if (evidenceQuality < 60) {
    out.push_back(
        "The local opportunity record is relatively sparse, so the confidence of this analysis "
        "is limited. Read the official solicitation before treating this as a high-confidence "
        "match.");
  }
  // Added whenever the record has any eligibility text; the text itself is not interpreted.
  if (!trimSpaceView(o.Eligibility).empty()) {
    out.push_back(
        "Scientific fit does not establish eligibility; verify the applicant and institution "
        "requirements in the official solicitation.");
  }
  // Both ends count: 0 is a deadline today and 21 the last day that is called short.
  if (auto days = ideaMatchRunwayDays(ideaMatchDeadline(o)); days && *days >= 0 && *days <= 21) {
    out.push_back(
        fmt::format("Short runway: the next listed deadline is about {} day(s) away.", *days));
  }
  if (out.size() > 5) out.resize(5);
  return out;
}

// Works on the finished list, so OverallFit must have its final value before the call. Concerns
// that were cut by the limit of five do not come back when others are removed.
void ideaMatchConcernsAgreeWithBand(ideaMatchResult& r) {
  if (r.OverallFit < kIdeaMatchStrongFit) return;
  std::erase_if(r.Concerns, [](const std::string& c) { return dimensionConcern(c); });
}

// Advice follows the scores in a fixed order and is cut to four. If intent, objectives, methods
// and mechanism all give a sentence, the researcher advice is the one dropped.
std::vector<std::string> ideaMatchDeepPositioning(const ideaMatchExplainInput& in,
                                                  const std::vector<std::string>& concepts) {
  const ideaMatchDimensionScores& d = in.D;
  std::vector<std::string> out;
  if (d.ProgramIntent >= 65) {
    out.push_back(
        "Lead the project summary with the program-level problem the solicitation is trying to "
        "solve, then present the proposed technical contribution as the mechanism for addressing "
        "that priority.");
  }
  // The sentence is built around concept names, so a high score alone is not enough.
  if (d.Objectives >= 65 && !concepts.empty()) {
    out.push_back("State the aims in solicitation language around " + joinFirst(concepts, 3) +
                  ", while preserving the actual scientific novelty of the idea.");
  }
  // The exact value 68 selects the method-flexible advice and has to be tested first, because the
  // range below includes it. Scores of 67 and 69 get the general advice.
  if (d.Methods == 68) {
    out.push_back(
        "The opportunity appears method-flexible. Emphasize why the proposed method is "
        "scientifically necessary rather than forcing the proposal to imitate nonexistent method "
        "requirements.");
  } else if (d.Methods >= 65) {
    out.push_back(
        "Connect each major technical method to a corresponding program objective so the "
        "approach reads as mission-relevant rather than merely technically interesting.");
  }
  if (d.Mechanism < 45) {
    out.push_back("Do not try to solve a funding-mechanism mismatch through wording alone. " +
                  in.MechanismText);
  }
  if (in.Grounded) {
    if (in.ResearcherFit >= 70 && in.ProfileFit >= 65) {
      out.push_back(
          "Use the selected researcher's strongest directly related publications and "
          "funded-work evidence in the opening credibility argument to show that the proposal is "
          "a logical next step.");
    } else if (in.ResearcherFit < 50) {
      out.push_back(
          "Consider adding a collaborator with direct program-domain credibility, especially if "
          "reviewer expertise is likely to sit outside the selected researcher's strongest "
          "publication area.");
    }
  }
  // Guarantees at least one piece of advice, for example when the scores are middling and no
  // researcher is selected.
  if (out.empty()) {
    out.push_back(
        "Use the strongest evidence-mapping dimensions above to shape the project summary, and "
        "explicitly address the weakest dimension before deciding to pursue the call.");
  }
  if (out.size() > 4) out.resize(4);
  return out;
}

}  // namespace orvanta
