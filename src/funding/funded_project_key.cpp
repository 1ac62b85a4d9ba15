/*
 * Makes the key that identifies a source's award and scores how alike two award titles are. The
 * key uses the strongest identifier the record has; the score compares the sets of telling words
 * in both titles.
 */
#include "funding/funded_project_key.hpp"

#include <set>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "refresh/fusion_keys.hpp"

namespace orvanta {

namespace {

bool titleStopWord(std::string_view term) {
  static const std::set<std::string_view> stopWords = {"the",     "and",     "for",   "with",
                                                       "from",    "into",    "using", "toward",
                                                       "towards", "project", "award", "research"};
  return stopWords.contains(term);
}

// The lower-cased runs of letters and digits longer than two bytes, without
// stop words, in byte order.
TitleTokenSet titleTerms(std::string_view title) {
  // With the title "Research for the Study of mRNA-7 Design" the set is design, mrna and study:
  // "of" and "7" are too short, the others are stop words.
  std::string lower = toLowerUnicode(title);
  std::set<std::string> terms;
  std::string run;
  auto endRun = [&] {
    if (run.size() > 2 && !titleStopWord(run)) terms.insert(run);
    run.clear();
  };
  for (std::size_t i = 0; i < lower.size();) {
    Utf8Step step = decodeUTF8(lower, i);
    if (step.valid && isLetterOrDigit(step.cp)) {
      run.append(lower, i, step.length);
    } else {
      endRun();
    }
    i += step.length;
  }
  // Closes a word that reaches the end of the title, which no separator has ended.
  endRun();
  return {terms.begin(), terms.end()};
}

}  // namespace

std::string fundedProjectSourceKey(const FundedProject& project) {
  std::string key = toLowerUnicode(trimSpaceView(project.Source));
  // The source is lower-cased but the external id keeps its case: " Grants " with id "X1" gives
  // "grants|X1".
  if (std::string_view external = trimSpaceView(project.SourceExternalID); !external.empty()) {
    return key + "|" + std::string(external);
  }
  if (!trimSpaceView(project.AwardNumber).empty()) {
    return key + "|award|" + norm(project.AwardNumber);
  }
  // Last resort: a change to title, organization or start date gives another key.
  return key + "|" + stableID({project.Title, project.Organization, project.StartDate});
}

double awardTitleSimilarity(std::string_view a, std::string_view b) {
  return titleSetSimilarity(titleTerms(a), titleTerms(b));
}

}  // namespace orvanta
