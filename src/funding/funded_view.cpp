#include "funding/funded_view.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>
#include <utility>

#include "core/defaults.hpp"
#include "core/page_date.hpp"
#include "core/text.hpp"

namespace orvanta {

namespace {

// Lower case, with every run of characters other than a-z and 0-9 one blank,
// trimmed: the form in which source labels, names and titles are compared.
std::string normalizedFundingText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(c);
    } else if (!out.empty() && out.back() != ' ') {
      out.push_back(' ');
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void addDistinct(List<std::string>& list, std::string_view value) {
  if (value.empty() || std::ranges::find(list, value) != list.end()) return;
  list.push_back(std::string(value));
}

struct RosterPerson {
  std::string_view institutionID;  // the institution of the person's college
  std::string_view departmentID;
};

// The roster as the award roles are resolved against it: people by id, and
// the ids of each normalised name.
class FundingPeople {
 public:
  explicit FundingPeople(const State& state) {
    std::unordered_map<std::string_view, std::string_view> collegeInstitution;
    for (const College& c : state.Colleges) collegeInstitution[c.ID] = c.InstitutionID;
    for (const Faculty& f : state.Faculty) {
      if (f.ID.empty()) continue;
      auto college = collegeInstitution.find(f.CollegeID);
      std::string_view institution = college == collegeInstitution.end() ? "" : college->second;
      byID_[f.ID] = {institution, f.DepartmentID};
      std::string key = normalizedFundingText(f.Name);
      if (!key.empty()) byName_[std::move(key)].push_back(f.ID);
    }
  }

  const RosterPerson* find(std::string_view id) const {
    auto it = byID_.find(id);
    return it == byID_.end() ? nullptr : &it->second;
  }

  // The role's own person when on the roster; else the one person of that
  // name at the institution (any institution when none is given); else empty.
  std::string_view resolve(const FundedProjectFacultyRole& role,
                           std::string_view institution) const {
    if (!role.FacultyID.empty() && find(role.FacultyID)) return role.FacultyID;
    auto named = byName_.find(normalizedFundingText(role.FacultyName));
    if (named == byName_.end()) return {};
    std::string_view found;
    int count = 0;
    for (std::string_view id : named->second) {
      if (!institution.empty() && find(id)->institutionID != institution) continue;
      found = id;
      ++count;
    }
    return count == 1 ? found : std::string_view();
  }

 private:
  std::unordered_map<std::string_view, RosterPerson> byID_;
  std::unordered_map<std::string, std::vector<std::string_view>> byName_;
};

struct FamilyWords {
  std::string_view family;
  std::array<std::string_view, 3> words;
};

constexpr std::array<FamilyWords, 3> kFamilyWords = {{
    {"spa", {"qru spa", "sponsored program accounting", "sponsored programs accounting"}},
    {"nsf", {"nsf", "national science foundation", ""}},
    {"nih", {"nih", "reporter", "national institutes of health"}},
}};

// The institution a role's name is looked up at: the award's own, else the
// home institution for a workbook record or one received there.
std::string_view lookupInstitution(const FundedProject& p, std::string_view family) {
  if (!p.InstitutionID.empty()) return p.InstitutionID;
  return p.AtQRU || family == "spa" ? std::string_view(kHomeInstitutionID) : std::string_view();
}

// An NSF record counts for the institution its recipient is; a workbook or
// NIH record, or one received at the home institution, for the home
// institution; any other for its people's institutions and its own.
List<std::string> institutionsOf(const FundedProject& p, std::string_view family,
                                 const List<std::string>& people, const FundingPeople& roster) {
  List<std::string> out = List<std::string>::emptyValue();
  if (family == "nsf") {
    addDistinct(out, p.InstitutionID);
  } else if (family == "spa" || family == "nih" || p.AtQRU) {
    addDistinct(out, kHomeInstitutionID);
  } else {
    for (const std::string& id : people) {
      if (const RosterPerson* person = roster.find(id)) addDistinct(out, person->institutionID);
    }
    addDistinct(out, p.InstitutionID);
  }
  return out;
}

std::int64_t leadingYear(std::string_view text) {
  text = trimSpaceView(text);
  if (text.size() < 4 || !std::all_of(text.begin(), text.begin() + 4, isAsciiDigit)) return 0;
  return std::stoll(std::string(text.substr(0, 4)));
}

// Its start and end years, every year between them over a span of at most 20
// years, and its fiscal years; 1900 to 2200 only, distinct, newest first.
List<std::int64_t> yearsOf(const FundedProject& p) {
  std::vector<std::int64_t> years;
  std::int64_t start = leadingYear(p.StartDate);
  std::int64_t end = leadingYear(p.EndDate);
  if (start) years.push_back(start);
  if (end) years.push_back(end);
  if (start && end && end >= start && end - start <= 20) {
    for (std::int64_t y = start; y <= end; ++y) years.push_back(y);
  }
  for (const FiscalAmount& a : p.FiscalAmounts) years.push_back(a.FiscalYear);
  std::erase_if(years, [](std::int64_t y) { return y < 1900 || y > 2200; });
  std::ranges::sort(years, std::greater<>{});
  years.erase(std::unique(years.begin(), years.end()), years.end());
  List<std::int64_t> out = List<std::int64_t>::emptyValue();
  out.assign(years.begin(), years.end());
  return out;
}

// From the record alone: "Inactive" and "Not active" are read before the
// words that say active; then the end date against today; then the words
// of an ended award.
std::string_view baseActivity(const FundedProject& p, const CivilDate& today) {
  std::string status = toLowerUnicode(p.Status);
  if (containsAny(status, {"inactive", "not active"})) return "inactive";
  if (containsAny(status, {"active", "current"})) return "active";
  if (auto end = parsePageDate(p.EndDate)) return *end >= today ? "active" : "inactive";
  if (containsAny(status, {"complete", "closed", "expired", "terminated"})) return "inactive";
  return "unknown";
}

// A workbook record that does not say takes the states of the records of
// other sources with its title and one of its people: active when any of
// them is, inactive when all of them are.
void inferWorkbookActivity(std::vector<FundedProjectView>& views, const State& state) {
  auto key = [](const FundedProject& p, std::string_view person) {
    return normalizedFundingText(p.Title) + "|" + std::string(person);
  };
  std::unordered_map<std::string, std::vector<std::string_view>> peers;
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (views[i].Family == "spa") continue;
    for (const std::string& id : views[i].FacultyIDs) {
      peers[key(state.FundedProjects[i], id)].push_back(views[i].Activity);
    }
  }
  for (std::size_t i = 0; i < views.size(); ++i) {
    FundedProjectView& view = views[i];
    if (view.Family != "spa" || view.Activity != "unknown") continue;
    std::vector<std::string_view> states;
    for (const std::string& id : view.FacultyIDs) {
      auto found = peers.find(key(state.FundedProjects[i], id));
      if (found != peers.end())
        states.insert(states.end(), found->second.begin(), found->second.end());
    }
    if (std::ranges::find(states, "active") != states.end()) {
      view.Activity = "active";
    } else if (!states.empty() && std::ranges::count(states, "inactive") == std::ssize(states)) {
      view.Activity = "inactive";
    }
  }
}

FundedProjectView viewOf(const FundedProject& p, const FundingPeople& roster,
                         const CivilDate& today) {
  FundedProjectView view;
  view.ID = p.ID;
  view.Family = fundingSourceFamily(p.Source);
  view.Activity = baseActivity(p, today);
  view.RoleFacultyIDs = List<std::string>::emptyValue();
  view.FacultyIDs = List<std::string>::emptyValue();
  view.DepartmentIDs = List<std::string>::emptyValue();
  std::string_view institution = lookupInstitution(p, view.Family);
  for (const FundedProjectFacultyRole& role : p.Faculty) {
    std::string_view id = roster.resolve(role, institution);
    view.RoleFacultyIDs.push_back(std::string(id));
    addDistinct(view.FacultyIDs, id);
  }
  for (const std::string& id : view.FacultyIDs) {
    if (const RosterPerson* person = roster.find(id)) {
      addDistinct(view.DepartmentIDs, person->departmentID);
    }
  }
  view.InstitutionIDs = institutionsOf(p, view.Family, view.FacultyIDs, roster);
  view.Years = yearsOf(p);
  return view;
}

}  // namespace

std::string fundingSourceFamily(std::string_view source) {
  std::string text = normalizedFundingText(source);
  if (text == "spa") return "spa";
  for (const FamilyWords& row : kFamilyWords) {
    bool named = std::ranges::any_of(row.words, [&](std::string_view w) {
      return !w.empty() && text.find(w) != std::string::npos;
    });
    if (named) return std::string(row.family);
  }
  return "other";
}

std::vector<FundedProjectView> fundedProjectViews(const State& state, const CivilDate& today) {
  FundingPeople roster(state);
  std::vector<FundedProjectView> views;
  views.reserve(state.FundedProjects.size());
  for (const FundedProject& p : state.FundedProjects) views.push_back(viewOf(p, roster, today));
  inferWorkbookActivity(views, state);
  return views;
}

}  // namespace orvanta
