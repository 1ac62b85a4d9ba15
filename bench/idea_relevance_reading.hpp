#pragma once

// What a user reads of the relevance benchmark's replies: the labels and the
// explanations of the deterministic ranking, counted over every award.

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ideamatch/idea_match_records.hpp"

namespace orvanta::relevance {

inline const std::vector<std::string>& bandNames() {
  static const std::vector<std::string> names = {"Excellent fit", "Strong fit", "Possible fit",
                                                 "Exploratory"};
  return names;
}

// What a reply shows of the mechanism: results of research calls held below
// 72 by it, results it caps (below 50), and of those the ones whose reasons
// say they survived the program-purpose check.
struct MechanismFaults {
  int ResearchBelow72 = 0, Capped = 0, CappedSaySurvived = 0;

  void add(const MechanismFaults& o) {
    ResearchBelow72 += o.ResearchBelow72;
    Capped += o.Capped;
    CappedSaySurvived += o.CappedSaySurvived;
  }
};

inline MechanismFaults mechanismFaultsOf(const ideaMatchResponse& reply,
                                         const std::set<std::string>& researchCalls) {
  MechanismFaults f;
  for (const ideaMatchResult& r : reply.Results) {
    if (researchCalls.contains(r.OpportunityID) && r.Dimensions.Mechanism < 72)
      f.ResearchBelow72 += 1;
    if (r.Dimensions.Mechanism >= 50) continue;
    f.Capped += 1;
    for (const std::string& why : r.Why)
      if (why.find("program-purpose checks") != std::string::npos) f.CappedSaySurvived += 1;
  }
  return f;
}

inline std::string mechanismFaultsText(const MechanismFaults& f) {
  return "research calls below 72 through the mechanism " + std::to_string(f.ResearchBelow72) +
         "; results capped by their mechanism " + std::to_string(f.Capped) +
         ", of them saying they survived the program-purpose check " +
         std::to_string(f.CappedSaySurvived);
}

struct Reading {
  std::map<std::string, int> FirstGoldBands;      // the labelled programme at rank 1
  std::map<std::string, int> LateBands;           // results ranked 50th or lower
  int NoStrongMatch = 0;                          // ideas told "No strong match was found"
  int FirstWithThreeConcerns = 0;                 // first results with 3 or more concerns
  int FirstGoldCalledWeak = 0;                    // ... the labelled one called weakly connected
  int FirstGoldFallbackWhy = 0;                   // ... with only the no-evidence reason
  int TopFiveResearchMechanism = 0, TopFive = 0;  // top-5 results read as research calls
  int LeadAboveOrBelowLabel = 0;   // top-5 results whose lead sentence is another band's
  int StrongCalledWeak = 0;        // top-5 "Strong fit" or better with a weak-dimension concern
  int NotKeywordOverlapAlone = 0;  // replies saying the ranking is "not keyword overlap alone"
  int AboveCap = 0;                // results shown above their mechanism's cap
  int TrainingReadAsResearch = 0;  // top-5 training calls described as research calls
  int TitledReadAsResearch = 0;    // top-5 centre, facility, fellowship calls read as research
  int PurposeIssueTopFive = 0;     // top-5 cards that name a program-purpose issue
  int PurposeIssueStrong = 0;      // cards at 68 or more that name one
  int GoldCapped = 0;              // ideas whose own programme's calls are all mechanism-capped
  MechanismFaults Mechanism;

  void add(const Reading& o) {
    for (const auto& [band, n] : o.FirstGoldBands) FirstGoldBands[band] += n;
    for (const auto& [band, n] : o.LateBands) LateBands[band] += n;
    NoStrongMatch += o.NoStrongMatch;
    FirstWithThreeConcerns += o.FirstWithThreeConcerns;
    FirstGoldCalledWeak += o.FirstGoldCalledWeak;
    FirstGoldFallbackWhy += o.FirstGoldFallbackWhy;
    TopFiveResearchMechanism += o.TopFiveResearchMechanism;
    TopFive += o.TopFive;
    LeadAboveOrBelowLabel += o.LeadAboveOrBelowLabel;
    StrongCalledWeak += o.StrongCalledWeak;
    NotKeywordOverlapAlone += o.NotKeywordOverlapAlone;
    AboveCap += o.AboveCap;
    TrainingReadAsResearch += o.TrainingReadAsResearch;
    TitledReadAsResearch += o.TitledReadAsResearch;
    PurposeIssueTopFive += o.PurposeIssueTopFive;
    PurposeIssueStrong += o.PurposeIssueStrong;
    GoldCapped += o.GoldCapped;
    Mechanism.add(o.Mechanism);
  }
};

inline bool mentions(const std::vector<std::string>& lines, std::string_view words) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(words) != std::string::npos; });
}

// The band a strategic assessment's lead sentence speaks for.
inline std::string leadBand(const std::string& assessment) {
  if (assessment.starts_with("This is a high-confidence")) return "Excellent fit";
  if (assessment.starts_with("This is a credible")) return "Strong fit";
  if (assessment.starts_with("This is a plausible")) return "Possible fit";
  return "Exploratory";
}

inline bool strongBand(const std::string& band) {
  return band == "Excellent fit" || band == "Strong fit";
}

inline bool weakDimensionConcern(const std::vector<std::string>& concerns) {
  for (std::string_view words :
       {"objectives do not map cleanly", "Program-intent alignment is weak",
        "only weakly connected", "not well supported by method language"})
    if (mentions(concerns, words)) return true;
  return false;
}

// A call for training, education or fellowships, by its title.
inline bool trainingCall(const std::string& title) {
  for (std::string_view words : {"Research Experience", "Training", "Traineeship", "Fellowship",
                                 "Scholarship", "Informal STEM"})
    if (title.find(words) != std::string::npos) return true;
  return false;
}

// A call whose title names a centre, hub, facility, fellowship or
// dissertation grant, in whole words ("Human-Centered Computing" names none).
inline bool titledCall(const std::string& title) {
  static const RE2 titled(
      R"(\b(Centers?|Centres?|Hubs?|Facilit(y|ies)|Fellowships?|Fellows|Dissertation|)"
      R"(Research Infrastructure)\b)");
  return RE2::PartialMatch(title, titled);
}

inline bool namesPurposeIssue(const ideaMatchResult& x) {
  for (const auto* lines : {&x.Why, &x.Concerns, &x.Positioning})
    if (mentions(*lines, "program-purpose issue")) return true;
  return false;
}

// The mechanism's cap on what a result may show, as a reply tells it.
inline std::int64_t mechanismCap(const ideaMatchResult& r) {
  if (r.AIMechanismMismatch || r.Dimensions.Mechanism < 38) return 49;
  return r.Dimensions.Mechanism < 50 ? 58 : 100;
}

inline Reading readingOf(const ideaMatchResponse& reply, const std::set<std::string>& gold,
                         const std::set<std::string>& researchCalls) {
  Reading r;
  r.Mechanism = mechanismFaultsOf(reply, researchCalls);
  const auto& results = reply.Results;
  if (reply.CatalogAssessment.starts_with("No strong match was found")) r.NoStrongMatch = 1;
  if (!results.empty()) {
    const ideaMatchResult& first = results.front();
    if (first.Concerns.size() >= 3) r.FirstWithThreeConcerns = 1;
    if (gold.contains(first.OpportunityID)) {
      r.FirstGoldBands[first.Band] = 1;
      if (mentions(first.Concerns, "only weakly connected")) r.FirstGoldCalledWeak = 1;
      if (mentions(first.Why, "does not have enough strong evidence")) r.FirstGoldFallbackWhy = 1;
    }
  }
  for (std::size_t i = 49; i < results.size(); ++i) r.LateBands[results[i].Band] += 1;
  for (std::size_t i = 0; i < std::min<std::size_t>(5, results.size()); ++i) {
    const ideaMatchResult& x = results[i];
    r.TopFive += 1;
    if (x.Dimensions.Mechanism == 90) r.TopFiveResearchMechanism += 1;
    if (leadBand(x.StrategicAssessment) != x.Band) r.LeadAboveOrBelowLabel += 1;
    if (strongBand(x.Band) && weakDimensionConcern(x.Concerns)) r.StrongCalledWeak += 1;
    if (trainingCall(x.Title) && (mentions(x.Why, "structured primarily around research") ||
                                  mentions(x.Concerns, "structured primarily around research")))
      r.TrainingReadAsResearch += 1;
    if (titledCall(x.Title) && mentions(x.Why, "structured primarily around research"))
      r.TitledReadAsResearch += 1;
    if (namesPurposeIssue(x)) r.PurposeIssueTopFive += 1;
  }
  bool goldSeen = false, goldFree = false;
  for (const ideaMatchResult& x : results) {
    if (x.OverallFit > mechanismCap(x)) r.AboveCap += 1;
    if (x.OverallFit >= 68 && namesPurposeIssue(x)) r.PurposeIssueStrong += 1;
    if (!gold.contains(x.OpportunityID)) continue;
    goldSeen = true;
    goldFree = goldFree || x.Dimensions.Mechanism >= 38;
  }
  if (goldSeen && !goldFree) r.GoldCapped = 1;
  if (reply.CatalogAssessment.find("not keyword overlap alone") != std::string::npos)
    r.NotKeywordOverlapAlone = 1;
  return r;
}

inline double share(int part, int whole) { return whole ? static_cast<double>(part) / whole : 0; }

inline int countAtLeast(const std::map<std::string, int>& bands, std::size_t bandIndex) {
  int n = 0;
  for (std::size_t i = 0; i <= bandIndex; ++i) {
    auto it = bands.find(bandNames()[i]);
    if (it != bands.end()) n += it->second;
  }
  return n;
}

inline void printBands(const char* what, const std::map<std::string, int>& bands) {
  int total = 0;
  for (const auto& [band, n] : bands) total += n;
  std::printf("%s (%d):", what, total);
  for (const std::string& band : bandNames()) {
    auto it = bands.find(band);
    std::printf("  %s %d", band.c_str(), it == bands.end() ? 0 : it->second);
  }
  std::printf("\n  Strong or better %.1f%%, Possible or better %.1f%%, Exploratory %.1f%%\n",
              100 * share(countAtLeast(bands, 1), total),
              100 * share(countAtLeast(bands, 2), total),
              100 * share(total - countAtLeast(bands, 2), total));
}

inline void printReading(const Reading& r, std::size_t awards) {
  const int firstGold = countAtLeast(r.FirstGoldBands, 3);
  std::printf("\nlabels and explanations of the deterministic ranking\n");
  printBands("labelled programme ranked first", r.FirstGoldBands);
  printBands("results ranked 50th or lower", r.LateBands);
  std::printf("ideas told \"No strong match was found\": %d of %zu\n", r.NoStrongMatch, awards);
  std::printf("first results with 3 or more concerns: %d of %zu\n", r.FirstWithThreeConcerns,
              awards);
  std::printf("labelled programme ranked first called weakly connected: %d of %d\n",
              r.FirstGoldCalledWeak, firstGold);
  std::printf("labelled programme ranked first with only the no-evidence reason: %d of %d\n",
              r.FirstGoldFallbackWhy, firstGold);
  std::printf("top-5 results read as research calls (mechanism 90): %d of %d\n",
              r.TopFiveResearchMechanism, r.TopFive);
  std::printf("top-5 results whose lead sentence is another band's than their label: %d of %d\n",
              r.LeadAboveOrBelowLabel, r.TopFive);
  std::printf("top-5 \"Strong fit\" or better with a concern calling a dimension weak: %d\n",
              r.StrongCalledWeak);
  std::printf("top-5 training calls described as research calls: %d\n", r.TrainingReadAsResearch);
  std::printf(
      "top-5 centre, hub, facility, fellowship or dissertation calls described as "
      "research calls: %d\n",
      r.TitledReadAsResearch);
  std::printf(
      "top-5 cards naming a program-purpose issue: %d of %d; cards at 68 or more naming "
      "one: %d\n",
      r.PurposeIssueTopFive, r.TopFive, r.PurposeIssueStrong);
  std::printf("ideas whose own programme is capped by its mechanism: %d of %zu\n", r.GoldCapped,
              awards);
  std::printf("replies saying \"not keyword overlap alone\": %d of %zu\n", r.NotKeywordOverlapAlone,
              awards);
  std::printf("results shown above their mechanism's cap: %d\n", r.AboveCap);
  std::printf("%s\n", mechanismFaultsText(r.Mechanism).c_str());
}

}  // namespace orvanta::relevance
