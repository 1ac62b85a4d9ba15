/*
 * Builds a view of the state in which the matches and teams of opportunities and news show only
 * enabled faculty. The set of enabled ids is taken once from the state and handed to each
 * projection, which copies an item, removes other faculty and then recomputes the values that
 * depend on who is left. Other members are copied as they are, and the input state is not changed.
 */
#include "matching/projection.hpp"

#include <algorithm>
#include <type_traits>
#include <unordered_set>

#include "roster/enabled_faculty.hpp"

namespace orvanta {
namespace {

template <class Item>
std::int64_t bestScore(const std::vector<Item>& items) {
  std::int64_t best = 0;
  for (const Item& item : items) best = std::max(best, item.Score);
  return best;
}

bool keptMatch(const FacultyMatch& m, const FacultyIDSet& enabled) {
  return enabled.contains(m.FacultyID);
}

bool keptTeam(const TeamRecommendation& team, const FacultyIDSet& enabled) {
  // all_of is true for an empty team, so that case needs its own test. One member who is not
  // enabled removes the whole team.
  return !team.FacultyIDs.empty() &&
         std::ranges::all_of(team.FacultyIDs,
                             [&](const std::string& id) { return enabled.contains(id); });
}

Opportunity projectOpportunity(const Opportunity& o, const FacultyIDSet& enabled) {
  Opportunity out = o;
  std::erase_if(out.Matches, [&](const FacultyMatch& m) { return !keptMatch(m, enabled); });
  std::erase_if(out.Teams, [&](const TeamRecommendation& t) { return !keptTeam(t, enabled); });
  // Ranks and scores come after the removal: if the second of three teams goes, the others are
  // ranked 1 and 2.
  std::int64_t rank = 0;
  for (TeamRecommendation& team : out.Teams) team.Rank = ++rank;
  out.MatchScore = bestScore(out.Matches);
  out.TeamScore = bestScore(out.Teams);
  return out;
}

NewsItem projectSignal(const NewsItem& item, const FacultyIDSet& enabled,
                       const List<Department>& departments) {
  NewsItem out = item;
  std::erase_if(out.FacultyMatches, [&](const FacultyMatch& m) { return !keptMatch(m, enabled); });
  // Holds views into out.FacultyMatches, which must stay unchanged until the loop over the
  // departments is done.
  std::unordered_set<std::string_view> named;
  for (const FacultyMatch& m : out.FacultyMatches) {
    if (!m.DepartmentID.empty()) named.insert(m.DepartmentID);
  }
  List<std::string> ids;
  for (const Department& d : departments) {
    // erase succeeds once per id, so a department listed twice is added once, and the result
    // follows the order of departments.
    if (named.erase(d.ID) > 0) ids.push_back(d.ID);
  }
  // Keeps an empty list distinct from one that was never set.
  if (!item.DepartmentIDs.isNull()) ids.markPresent();
  out.DepartmentIDs = std::move(ids);
  return out;
}

// Copies every member of the state but the lists the view replaces. Works
// from the state's field table, which lists every member.
State copyAllButSelectionLists(const State& in) {
  State out;
  std::apply(
      [&](const auto&... f) {
        auto copy = [&](const auto& field) {
          using M = std::remove_cvref_t<decltype(in.*(field.member))>;
          // Lists are left out by type, not by name, so a further member of either type would stay
          // empty in the view until projectStateForSelection fills it too.
          if constexpr (!std::is_same_v<M, List<Opportunity>> &&
                        !std::is_same_v<M, List<NewsItem>>) {
            out.*(field.member) = in.*(field.member);
          }
        };
        (copy(f), ...);
      },
      jsonFields(json::Tag<State>{}));
  return out;
}

// Copies of the opportunities as the view shows them; a list that was never
// set stays null.
List<Opportunity> projectOpportunities(const State& state, const FacultyIDSet& enabled) {
  List<Opportunity> out;
  if (!state.Opportunities.isNull()) out.markPresent();
  out.reserve(state.Opportunities.size());
  for (const Opportunity& o : state.Opportunities) out.push_back(projectOpportunity(o, enabled));
  return out;
}

List<NewsItem> projectSignals(const State& state, const FacultyIDSet& enabled) {
  List<NewsItem> out;
  if (!state.News.isNull()) out.markPresent();
  out.reserve(state.News.size());
  for (const NewsItem& item : state.News) {
    out.push_back(projectSignal(item, enabled, state.Departments));
  }
  return out;
}

}  // namespace

State projectStateForSelection(const State& state) {
  FacultyIDSet enabled = enabledFacultyIDSet(state);
  State view = copyAllButSelectionLists(state);
  view.News = projectSignals(state, enabled);
  view.Opportunities = projectOpportunities(state, enabled);
  return view;
}

}  // namespace orvanta
