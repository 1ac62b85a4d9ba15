#include "matching/projection.hpp"

#include <algorithm>
#include <future>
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
  return !team.FacultyIDs.empty() &&
         std::ranges::all_of(team.FacultyIDs, [&](const std::string& id) { return enabled.contains(id); });
}

Opportunity projectOpportunity(const Opportunity& o, const FacultyIDSet& enabled) {
  Opportunity out = o;
  std::erase_if(out.Matches, [&](const FacultyMatch& m) { return !keptMatch(m, enabled); });
  std::erase_if(out.Teams, [&](const TeamRecommendation& t) { return !keptTeam(t, enabled); });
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
  std::unordered_set<std::string_view> named;
  for (const FacultyMatch& m : out.FacultyMatches) {
    if (!m.DepartmentID.empty()) named.insert(m.DepartmentID);
  }
  List<std::string> ids;
  for (const Department& d : departments) {
    if (named.erase(d.ID) > 0) ids.push_back(d.ID);
  }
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
          if constexpr (!std::is_same_v<M, List<Opportunity>> && !std::is_same_v<M, List<NewsItem>>) {
            out.*(field.member) = in.*(field.member);
          }
        };
        (copy(f), ...);
      },
      jsonFields(json::Tag<State>{}));
  return out;
}

}  // namespace

SelectionLists projectSelectionLists(const State& state) {
  FacultyIDSet enabled = enabledFacultyIDSet(state);
  SelectionLists out{.Opportunities = List<Opportunity>::emptyValue(),
                     .News = List<NewsItem>::emptyValue()};
  if (state.Opportunities.isNull()) out.Opportunities.setNull();
  if (state.News.isNull()) out.News.setNull();
  out.Opportunities.reserve(state.Opportunities.size());
  for (const Opportunity& o : state.Opportunities) {
    out.Opportunities.push_back(projectOpportunity(o, enabled));
  }
  out.News.reserve(state.News.size());
  for (const NewsItem& item : state.News) {
    out.News.push_back(projectSignal(item, enabled, state.Departments));
  }
  return out;
}

State projectStateForSelection(const State& state) {
  // The two halves are copies of about equal size; taking them side by side
  // halves the time the caller holds its lock.
  auto projected = std::async(std::launch::async, [&] { return projectSelectionLists(state); });
  State view = copyAllButSelectionLists(state);
  SelectionLists lists = projected.get();
  view.Opportunities = std::move(lists.Opportunities);
  view.News = std::move(lists.News);
  return view;
}

}  // namespace orvanta
