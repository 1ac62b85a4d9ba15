// The report bodies built from the opportunity and signal lists.

#include <fmt/format.h>

#include <unordered_set>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "reports/report_html.hpp"
#include "reports/report_html_parts.hpp"
#include "reports/report_kinds.hpp"

namespace orvanta {

using namespace report_html;

namespace {

// These limits shorten what is shown, not what is counted: the executive figures cover the full
// list even though 15 cards at most follow.
constexpr std::size_t kExecutiveCards = 15;
constexpr std::size_t kTeamCards = 3;
constexpr std::size_t kNewsSummaryBytes = 800;
constexpr std::size_t kNewsFacultyTags = 5;
constexpr std::int64_t kMillion = 1'000'000;

// Each comparison adds 0 or 1, and the four counts are independent. An open call due in 10 days
// with a ceiling of 2,000,000 raises three of them, so the figures do not add up to the number of
// opportunities.
std::vector<StatBox> executiveStats(
    const std::vector<const Opportunity*>& current) {
  int open = 0, dueSoon = 0, large = 0, preliminary = 0;
  for (const Opportunity* o : current) {
    open += o->Status == "Open";
    // Day 30 itself is included, as the "≤30 days" label says.
    dueSoon += daysUntil(o->NextActionDate) <= 30;
    // A ceiling of exactly 1,000,000 counts as a $1M+ call.
    large += o->AwardCeiling >= kMillion;
    preliminary += o->PreliminaryRequired;
  }
  return {{std::to_string(open), "Open opportunities"},
          {std::to_string(dueSoon), "Due ≤30 days"},
          {std::to_string(large), "$1M+ calls"},
          {std::to_string(preliminary), "Preliminary stages"}};
}

// Departments of a team, trimmed and without repeats, number two or more.
bool spansDepartments(const TeamRecommendation& team) {
  // Counting distinct names matters because two members of the same department would otherwise
  // make a team look mixed.
  return uniqueStrings(team.Departments).size() >= 2;
}

// An opportunity without teams gives false, since any_of finds nothing in an empty range.
bool hasCrossDepartmentTeam(const Opportunity& o) {
  return std::any_of(o.Teams.begin(), o.Teams.end(), spansDepartments);
}

// The position is the number shown to the reader and starts at 1, so callers pass their index plus
// one.
void writeTeamCard(std::string& out, const TeamRecommendation& team, std::size_t position) {
  out += "<div class=\"card team\">\n<p><b>";
  appendEscaped(out, fmt::format("Team {} · score {}", position, team.Score));
  out += "</b></p>\n<p>";
  std::string names;
  for (const std::string& name : team.FacultyNames) {
    if (!names.empty()) names += " · ";
    names += name;
  }
  // The names are joined first and escaped once as a whole; escaping them earlier as well would
  // turn & into &amp;amp;.
  appendEscaped(out, names);
  out += "</p>\n";
  mutedLine(out, team.Rationale);
  for (const std::string& idea : team.Ideas) {
    out += "<p>";
    appendEscaped(out, "• " + idea);
    out += "</p>\n";
  }
  out += "</div>\n";
}

void writeDeadlineCard(std::string& out, const Opportunity& o) {
  out += "<div class=\"card\">\n<p><b>";
  appendEscaped(out, o.NextActionDate);
  out += "</b> ";
  // Passing false for the rolling flag is right here because renderDeadlines has already dropped
  // rolling opportunities.
  appendEscaped(out, o.NextActionLabel + " — " + countdown(o.NextActionDate, false));
  out += "</p>\n";
  mutedLine(out, o.Title);
  out += "</div>\n";
}

void writeNewsCard(std::string& out, const NewsItem& n) {
  out += "<div class=\"card\">\n";
  heading(out, "h3", n.Title);
  out += "<div>";
  tag(out, n.Source);
  tag(out, n.Category);
  tag(out, fmt::format("Signal {}", n.SignalStrength));
  out += "</div>\n<p>";
  appendEscaped(out, trimmedCut(n.Summary, kNewsSummaryBytes));
  out += "</p>\n";
  if (!n.FacultyMatches.empty()) {
    out += "<p>Relevant faculty: ";
    // Shows the first five matches in their stored order, without sorting them by score.
    for (std::size_t i = 0; i < n.FacultyMatches.size() && i < kNewsFacultyTags; ++i) {
      scoreTag(out, n.FacultyMatches[i].Name, n.FacultyMatches[i].Score);
    }
    out += "</p>\n";
  }
  out += "</div>\n";
}

void writeSourceCard(std::string& out, const SourceHealth& s) {
  out += "<div class=\"card\">\n<p><b>";
  appendEscaped(out, s.Name);
  out += "</b></p>\n<div>";
  tag(out, s.Status);
  tag(out, s.Method);
  out += "</div>\n<p>";
  appendEscaped(out, fmt::format("{} · {} records", s.Message, s.Count));
  out += "</p>\n</div>\n";
}

}  // namespace

void renderExecutive(std::string& out, const State& snapshot) {
  // The list holds pointers into the snapshot, so sorting it leaves the state untouched, and the
  // snapshot must outlive the rendering.
  auto current = currentReportOpportunities(snapshot);
  statGrid(out, executiveStats(current));
  heading(out, "h2", "Highest-leverage opportunities");
  // Sorting has to come before the loop, which takes the first 15 entries as the highest team
  // scores.
  sortByScoreDesc(current, [](const Opportunity* o) { return o->TeamScore; });
  for (std::size_t i = 0; i < current.size() && i < kExecutiveCards; ++i) {
    writeOppCard(out, *current[i]);
  }
}

void renderPortfolio(std::string& out, const State& snapshot) {
  // Cards keep the order in which currentReportOpportunities delivers them, with no limit on their
  // number.
  for (const Opportunity* o : currentReportOpportunities(snapshot)) writeOppCard(out, *o);
}

void renderCrossDepartment(std::string& out, const State& snapshot) {
  auto current = currentReportOpportunities(snapshot);
  sortByScoreDesc(current, [](const Opportunity* o) { return o->TeamScore; });
  for (const Opportunity* o : current) {
    // One team spanning departments is enough to include the opportunity. The loop below then
    // prints its first three teams as stored, so a team from a single department can appear among
    // them.
    if (!hasCrossDepartmentTeam(*o)) continue;
    writeOppCard(out, *o);
    for (std::size_t i = 0; i < o->Teams.size() && i < kTeamCards; ++i) {
      writeTeamCard(out, o->Teams[i], i + 1);
    }
  }
}

void renderDeadlines(std::string& out, const State& snapshot) {
  auto current = currentReportOpportunities(snapshot);
  // Entries without a fixed date go first, so the sort below compares dated ones only. Deadlines 3
  // and 10 days away score -3 and -10, and the descending sort puts the nearer one on top.
  std::erase_if(current,
                [](const Opportunity* o) { return o->Rolling || o->NextActionDate.empty(); });
  // Soonest first: the negated day count is the score.
  sortByScoreDesc(current, [](const Opportunity* o) { return -daysUntil(o->NextActionDate); });
  for (const Opportunity* o : current) writeDeadlineCard(out, *o);
}

void renderNews(std::string& out, const State& snapshot) {
  for (const NewsItem& n : snapshot.News) writeNewsCard(out, n);
}

void renderCoverage(std::string& out, const State& snapshot) {
  const NSFCoverage& c = snapshot.NSFCoverage;
  heading(out, "h2", "NSF coverage audit");
  // Five boxes in the four-column grid put the last one on a second row.
  statGrid(out, {{std::to_string(c.CanonicalNSF), "Canonical NSF"},
                 {std::to_string(c.RobotsSitemaps), "robots.txt sitemaps"},
                 {std::to_string(c.SitemapFiles), "Sitemap files"},
                 {std::to_string(c.SitemapActive), "NSF-direct current"},
                 {std::to_string(c.GrantsGovNSF), "Grants.gov NSF"}});
  // These values are formatted straight into the markup without escaping, which suits counts; a
  // text field added here would have to go through appendEscaped.
  out += fmt::format(
      "<p>Funding URLs: {} · Sitemap/page errors: {} · Overlap: {} · NSF-direct only: {} · "
      "Grants.gov-only: {}</p>\n",
      c.SitemapCandidates, c.SitemapErrors, c.Overlap, c.DirectOnly, c.GrantsGovOnly);
  heading(out, "h2", "Source health");
  for (const SourceHealth& s : snapshot.Sources) writeSourceCard(out, s);
}

}  // namespace orvanta
