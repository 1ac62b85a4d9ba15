// The report bodies organised by person and department. The matches are
// inverted once (person -> opportunities, department -> opportunities) so
// that a large roster is not scanned against every opportunity per person.

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"
#include "expertise/profile_topics.hpp"
#include "reports/report_html.hpp"
#include "reports/report_html_parts.hpp"
#include "reports/report_kinds.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {

using namespace report_html;

namespace {

// Cut-off on the match score: 30 still counts, 29 does not. A person or department without a match
// at or above it gets no section in the digest or the portfolio.
constexpr std::int64_t kMinReportScore = 30;
constexpr std::size_t kDigestCards = 12;
constexpr std::size_t kDepartmentCards = 20;
// Counted in bytes, not characters, so a summary with many accented letters shows fewer than 420
// characters.
constexpr std::size_t kSummaryBytes = 420;
constexpr std::size_t kAuditTopics = 6;

// One opportunity of a person's or department's list, with the score that
// ranks it there.
struct ScoredOpportunity {
  // Points into the snapshot the lists were built from, so that snapshot has to outlive the lists
  // and keep its opportunities in place.
  const Opportunity* opportunity;
  std::int64_t score;
};
using ScoredLists = std::unordered_map<std::string_view, std::vector<ScoredOpportunity>>;

// For each key, the current opportunities where a match of that key scores at
// least 30, in stored order, each once with the key's best score.
template <class KeyOf>
ScoredLists invertMatches(const State& snapshot, KeyOf keyOf) {
  // The keys are views of the ids inside the matches, not copies. keyOf must therefore return a
  // view of text the snapshot holds. The lambdas below spell out their std::string_view return
  // type for this reason, since a deduced type would drop the reference and could leave the keys
  // pointing at a dead temporary.
  ScoredLists lists;
  for (const Opportunity* o : currentReportOpportunities(snapshot)) {
    // Started afresh for each opportunity. If a department has matches of 45, 72 and 28 in one
    // opportunity, 28 is skipped, 45 is entered and then raised to 72, so the department's list
    // gains a single entry with 72.
    std::unordered_map<std::string_view, std::int64_t> best;
    for (const FacultyMatch& m : o->Matches) {
      if (m.Score < kMinReportScore) continue;
      auto [it, added] = best.try_emplace(keyOf(m), m.Score);
      if (!added && m.Score > it->second) it->second = m.Score;
    }
    // Visited in the match order, so the lists do not depend on hashing.
    for (const FacultyMatch& m : o->Matches) {
      auto it = best.find(keyOf(m));
      if (it == best.end()) continue;
      // The view is copied into the lists before the erase below ends the life of `it`. That erase
      // is what keeps a key with several matches from being listed twice, because its next match
      // no longer finds it.
      lists[it->first].push_back({o, it->second});
      best.erase(it);
    }
  }
  // The order in which the map is walked does not matter, as each list is sorted by itself. Equal
  // scores stay in stored opportunity order.
  for (auto& [key, list] : lists) {
    sortByScoreDesc(list, [](const ScoredOpportunity& s) { return s.score; });
  }
  return lists;
}

// Expects a list already sorted by score, so that the cap drops the weakest entries. An empty list
// writes nothing.
void writeCards(std::string& out, const std::vector<ScoredOpportunity>& list, std::size_t cap) {
  for (std::size_t i = 0; i < list.size() && i < cap; ++i) writeOppCard(out, *list[i].opportunity);
}

void profileTags(std::string& out, const ExpertiseProfile& p) {
  tag(out, p.Status);
  tag(out, fmt::format("Identity {}", p.IdentityConfidence));
  tag(out, fmt::format("Evidence {}", p.EvidenceConfidence));
}

void writeDigestPerson(std::string& out, const State& snapshot, const Faculty& person,
                       const std::vector<ScoredOpportunity>& list) {
  const ExpertiseProfile& p = person.Expertise;
  heading(out, "h2", person.Name);
  // A summary that is empty or only blanks gives way to the research text from the person's
  // record.
  std::string_view about = trimSpaceView(p.Summary).empty() ? person.Research : p.Summary;
  mutedLine(out, departmentName(snapshot, person.DepartmentID) + " · " +
                     trimmedCut(about, kSummaryBytes));
  out += "<div>";
  profileTags(out, p);
  tag(out, fmt::format("{} recent publications", p.RecentPublicationCount));
  out += "</div>\n";
  writeCards(out, list, kDigestCards);
}

std::string topicLine(const ExpertiseProfile& p) {
  std::string line = "Topics: ";
  std::size_t n = 0;
  // Stops before a seventh active topic. The count is tested before it is raised, so no separator
  // precedes the first topic. Without active topics the line is just "Topics: ".
  for (const ExpertiseTopic& t : activeExpertiseTopics(p.Topics)) {
    if (n == kAuditTopics) break;
    if (n++ > 0) line += " · ";
    line += t.Name + " [" + normalizeProviderName(t.Source) + "]";
  }
  return line;
}

void writeAuditCard(std::string& out, const State& snapshot, const Faculty& person) {
  const ExpertiseProfile& p = person.Expertise;
  out += "<div class=\"card\">\n";
  heading(out, "h3", person.Name);
  mutedLine(out, departmentName(snapshot, person.DepartmentID));
  out += "<div>";
  profileTags(out, p);
  tag(out, fmt::format("{} publications cached", p.Publications.size()));
  tag(out, p.Source);
  tag(out, person.DirectoryStatus);
  out += "</div>\n<p>";
  // The audit shows the summary whole, unlike the digest, which cuts it.
  appendEscaped(out, p.Summary);
  out += "</p>\n<p>";
  // topicLine returns plain text, so it is escaped here, once, as a whole. Escaping inside it as
  // well would show the entities to the reader.
  appendEscaped(out, topicLine(p));
  out += "</p>\n</div>\n";
}

// The model's name (the text before its first " · ") in the box, and the
// whole description below it, so a long model text does not stretch the row.
StatBox scoringModelBox(const std::string& model) {
  // Without a separator find gives npos and substr takes the whole text. "Model A · tuned for
  // grants" gives the figure "Model A" with the full text as detail, while plain "Model A" leaves
  // the detail empty.
  std::string name(trimSpaceView(std::string_view(model).substr(0, model.find(" · "))));
  std::string detail = name == model ? std::string() : model;
  return {std::move(name), "Scoring model", std::move(detail)};
}

void methodologyStats(std::string& out, const State& snapshot,
                      const std::vector<const Faculty*>& people) {
  // Any status other than the two tested counts as partial, so the three figures add up to the
  // number of people passed in.
  int verified = 0, review = 0, partial = 0;
  for (const Faculty* f : people) {
    if (f->Expertise.Status == "VERIFIED") {
      ++verified;
    } else if (f->Expertise.Status == "IDENTITY REVIEW") {
      ++review;
    } else {
      ++partial;
    }
  }
  statGrid(out, {{std::to_string(verified), "Verified scholarly identities"},
                 {std::to_string(partial), "Partial profiles"},
                 {std::to_string(review), "Identity review needed"},
                 scoringModelBox(snapshot.ScoringModel)});
}

// Ready markup, appended as it stands; passing it through appendEscaped would show the tags as
// text. The weights are fixed prose, not read from the scoring, so a change there has to be
// repeated here. They add up to 100: 30 + 22 + 30 + 10 + 8.
constexpr std::string_view kEvidenceFitSection = R"(<div class="card">
<h2>Individual Evidence Fit</h2>
<p>Each person receives a 0&#8211;100 score for each opportunity. The score is a reproducible ranking index for comparing fits; it is not a probability of funding.</p>
<p>For people with at least five publication records the score combines 30% the best-matching publication, 22% the breadth of the top five matching publications, 30% scholarly topic alignment, 10% the recency of matching publication evidence and 8% the cleaned research description declared in the QRU profile. Evidence confidence then calibrates the result mildly.</p>
<p>A match that rests on website text alone is capped at 50.</p>
<p>Publication evidence comes from OpenAlex, Crossref or both. Every topic keeps the label of the provider that reported it; user edits and deletions of topics persist across refreshes; a concept reported by both providers is counted once in scoring.</p>
<p>Each opportunity also shows every person's percentile within the pool of people scored against it.</p>
</div>
)";

// Fixed prose as well. Each of the two formulas adds up to 100%.
constexpr std::string_view kTeamModelSection = R"(<div class="card">
<h2>Team recommendation model</h2>
<p><b>Best Fit</b> = 45% opportunity-theme coverage + 25% member fit + 15% complementarity + 10% prior-collaboration cohesion + 5% size feasibility.</p>
<p><b>Novel Bridge</b> = 45% coverage + 20% member fit + 20% complementarity + 10% novelty + 5% cross-department span.</p>
<p class="muted">Complementarity favours members whose expertise overlaps moderately over members with identical or unrelated expertise.</p>
</div>
)";

// Room for the digest up front: on a large roster it runs to tens of
// megabytes, and growing the text step by step costs more than writing it.
void reserveDigest(std::string& out, const ScoredLists& byPerson) {
  // Estimates only: too low costs a regrowth, too high some spare memory. A person with 3
  // opportunities counts 900 + 3 × 1,600 = 5,700 bytes, one with 40 counts 12 cards and so 20,100.
  constexpr std::size_t kPersonBytes = 900, kCardBytes = 1'600;
  std::size_t bytes = 0;
  for (const auto& [id, list] : byPerson) {
    bytes += kPersonBytes + std::min(list.size(), kDigestCards) * kCardBytes;
  }
  out.reserve(out.size() + bytes);
}

}  // namespace

// People appear in roster order, not by score. The walk goes over the roster rather than the map,
// whose order is unspecified.
void renderFacultyDigest(std::string& out, const State& snapshot) {
  ScoredLists byPerson = invertMatches(
      snapshot, [](const FacultyMatch& m) -> std::string_view { return m.FacultyID; });
  reserveDigest(out, byPerson);
  for (std::size_t i : enabledFacultyIndices(snapshot)) {
    const Faculty& person = snapshot.Faculty[i];
    auto it = byPerson.find(person.ID);
    if (it == byPerson.end()) continue;
    writeDigestPerson(out, snapshot, person, it->second);
  }
}

void renderDepartmentPortfolio(std::string& out, const State& snapshot) {
  // Grouped by the department id stored in the match. An opportunity that suits several members of
  // a department is listed once, with the best of their scores.
  ScoredLists byDepartment = invertMatches(
      snapshot, [](const FacultyMatch& m) -> std::string_view { return m.DepartmentID; });
  for (const Department& d : snapshot.Departments) {
    if (!d.Enabled) continue;
    auto it = byDepartment.find(d.ID);
    if (it == byDepartment.end()) continue;
    heading(out, "h2", d.Name);
    // Counts the whole list, though the cards stop at 20: with 35 opportunities the line says 35
    // above 20 cards.
    mutedLine(out, fmt::format("{} matching opportunities", it->second.size()));
    writeCards(out, it->second, kDepartmentCards);
  }
}

void renderMatchingMethodology(std::string& out, const State& snapshot) {
  std::vector<const Faculty*> people;
  for (std::size_t i : enabledFacultyIndices(snapshot)) people.push_back(&snapshot.Faculty[i]);
  methodologyStats(out, snapshot, people);
  out += kEvidenceFitSection;
  out += kTeamModelSection;
  heading(out, "h2", "Faculty evidence audit");
  // Sorts pointers, so the snapshot's roster stays as it is. Higher evidence confidence comes
  // first, then the name decides, and full ties keep roster order.
  std::stable_sort(people.begin(), people.end(), [](const Faculty* a, const Faculty* b) {
    if (a->Expertise.EvidenceConfidence != b->Expertise.EvidenceConfidence) {
      return a->Expertise.EvidenceConfidence > b->Expertise.EvidenceConfidence;
    }
    return a->Name < b->Name;
  });
  for (const Faculty* person : people) writeAuditCard(out, snapshot, *person);
}

}  // namespace orvanta
