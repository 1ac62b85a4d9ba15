/*
 * Recomputes what a profile says about itself from the topics and publications it holds.
 * rebuildProfileSummary is the entry point: it joins the strongest active topic names, asks
 * profileHasProvider which providers to name in the source text, and recounts the publications. It
 * changes the profile in place and leaves topics and publications untouched.
 */
#include "expertise/profile_summary.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "expertise/profile_topics.hpp"

namespace orvanta {
namespace {


std::string summaryOf(const std::vector<ExpertiseTopic>& topics) {
  std::vector<ExpertiseTopic> strongest = activeExpertiseTopics(topics);
  // Stable, so topics of equal weight keep their order and the summary does not change between
  // runs.
  std::stable_sort(
      strongest.begin(), strongest.end(),
      [](const ExpertiseTopic& a, const ExpertiseTopic& b) { return a.Weight > b.Weight; });
  std::string summary;
  for (std::size_t i = 0; i < strongest.size() && i < kProfileSummaryTopics; ++i) {
    if (i > 0) summary += "; ";
    summary += strongest[i].Name;
  }
  return summary;
}

void countPublications(ExpertiseProfile& p) {
  // With a current year of 2025 the cutoff is 2020, and 2020 itself still counts.
  std::int64_t recentFrom = currentYear() - kRecentPublicationYears;
  p.PublicationCount = static_cast<std::int64_t>(p.Publications.size());
  p.RecentPublicationCount = 0;
  p.LatestPublicationYear = 0;
  for (std::size_t i = 0; i < p.Publications.size(); ++i) {
    std::int64_t year = p.Publications[i].Year;
    if (year >= recentFrom) ++p.RecentPublicationCount;
    // The first entry sets the year outright; the 0 above remains only for a profile without
    // publications.
    if (i == 0 || year > p.LatestPublicationYear) p.LatestPublicationYear = year;
  }
}

}  // namespace

std::int64_t currentYear() { return localDate(clock::now()).year; }

bool profileHasProvider(const ExpertiseProfile& profile, std::string_view provider) {
  // Both sides are normalized, so "openalex topics" matches a topic from "OpenAlex". A blank
  // provider becomes "Unknown" and matches topics without a source.
  std::string name = normalizeProviderName(provider);
  for (const auto& topic : profile.Topics) {
    if (normalizeProviderName(topic.Source) == name) return true;
  }
  if (name == "OpenAlex") return !profile.OpenAlexValidatedAt.empty();
  if (name == "Crossref") return !profile.CrossrefValidatedAt.empty();
  return false;
}

void rebuildProfileSummary(ExpertiseProfile& profile) {
  profile.Summary = summaryOf(profile.Topics);
  std::vector<std::string> providers;
  for (const char* name : {"OpenAlex", "Crossref"}) {
    if (profileHasProvider(profile, name)) providers.push_back(name);
  }
  if (!providers.empty()) {
    // normalizeProviderName can read this text back; where both names appear it yields OpenAlex.
    profile.Source = providers.size() == 2 ? "OpenAlex + Crossref" : providers.front();
    profile.Source += " scholarly evidence + faculty-declared research";
  }
  countPublications(profile);
}

}  // namespace orvanta
