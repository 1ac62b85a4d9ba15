/*
 * Groups search results by agency and programme label and ranks the groups.
 * discoveryProgramSignals passes once over the results, adding each to a running Tally per group,
 * and only then works out averages, sorts and cuts the list. A result with several labels counts
 * in each of their groups, so the signals' project counts can add up to more than the number of
 * results.
 */
#include "ideamatch/discovery_signals.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "core/text.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kMaxSignals = 12;

struct Tally {
  discoveryProgramSignal signal;
  std::int64_t sum = 0;
};

// The programme labels of one result: its programme, then its programme refs.
std::vector<std::string> programLabels(const discoveryProject& p) {
  std::vector<std::string> labels;
  if (std::string program = trimSpace(p.Program); !program.empty()) labels.push_back(program);
  for (const discoveryProgramRef& ref : p.ProgramRefs) {
    if (std::string label = trimSpace(ref.Label); !label.empty()) labels.push_back(label);
  }
  return labels;
}

// The first result sets Strongest whatever its value; a later one must exceed it, so on a tie the
// earlier result stays the representative.
void count(Tally& t, const discoverySearchResult& r) {
  ++t.signal.Projects;
  t.sum += r.Similarity;
  if (t.signal.Projects == 1 || r.Similarity > t.signal.Strongest) {
    t.signal.Strongest = r.Similarity;
    t.signal.RepresentativeID = r.Project.ID;
  }
}

bool ranksBefore(const discoveryProgramSignal& a, const discoveryProgramSignal& b) {
  if (a.Projects != b.Projects) return a.Projects > b.Projects;
  if (a.Strongest != b.Strongest) return a.Strongest > b.Strongest;
  return a.Program < b.Program;
}

}  // namespace

std::vector<discoveryProgramSignal> discoveryProgramSignals(
    const std::vector<discoverySearchResult>& results) {
  std::map<std::string, std::size_t> slotOf;  // key -> index into tallies
  std::vector<Tally> tallies;                 // in first-seen order
  for (const discoverySearchResult& r : results) {
    std::set<std::string> counted;
    for (const std::string& label : programLabels(r.Project)) {
      // Case does not split a group but the agency does: one label under two agencies gives two
      // signals.
      std::string key = toLowerUnicode(trimSpace(r.Project.Agency + "|" + label));
      // A label repeated within one project, say as Program and again in ProgramRefs, counts once.
      if (!counted.insert(key).second) continue;
      auto [it, fresh] = slotOf.try_emplace(std::move(key), tallies.size());
      if (fresh) {
        tallies.emplace_back();
        tallies.back().signal.Program = label;
        tallies.back().signal.Agency = r.Project.Agency;
      }
      count(tallies[it->second], r);
    }
  }
  std::vector<discoveryProgramSignal> signals;
  for (Tally& t : tallies) {
    // Similarities 85 and 90 sum to 175, and 87.5 rounds to 88.
    t.signal.Average = static_cast<std::int64_t>(
        std::round(static_cast<double>(t.sum) / static_cast<double>(t.signal.Projects)));
    signals.push_back(std::move(t.signal));
  }
  std::stable_sort(signals.begin(), signals.end(), ranksBefore);
  if (signals.size() > kMaxSignals) signals.resize(kMaxSignals);
  return signals;
}

}  // namespace orvanta
