/*
 * Turns validated workbook rows into the workbook summary and one funded-project record per award.
 * A single pass over the rows fills accumulators keyed by fiscal year, cost-center unit, sponsor
 * and award; afterwards they are converted to lists and sorted. Separate order vectors remember
 * first appearance, because the maps iterate by key. People on an award are matched to the roster
 * through an index of e-mails and normalized names that points into the caller's roster.
 */
#include "funding/spa_summary.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "funding/spa_workbook.hpp"
#include "roster/faculty_identity.hpp"

namespace orvanta {

namespace {

// Applied after sorting by total, so the sponsors dropped are the smallest.
constexpr std::size_t kTopSponsors = 50;
constexpr const char* kAwardNotes =
    "Imported from the retained QRU SPA Excel workbook. Amounts are credited SPA New/Continuing "
    "activity summed from annual tabs, not necessarily the sponsor's total project ceiling.";

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3. Sums stay in double until this
// point, so cents are rounded once per total and not once per row.
std::int64_t roundDollars(double v) { return static_cast<std::int64_t>(std::round(v)); }

bool isEngineeringRow(const spaWorkbookRow& row) {
  return asciiLower(trimSpace(row.Hierarchy)) == "college of engineering";
}

// Identifies a person within the workbook, by e-mail or else by normalized display name. Someone
// with an e-mail on one row and none on another has two keys; awardPeople joins them again when
// both lead to the same roster ID.
std::string personKey(const spaWorkbookRow& row) {
  std::string email = toLowerUnicode(trimSpace(row.Email));
  if (!email.empty()) return email;
  return normPersonName(spaInvestigatorDisplayName(row.Investigator));
}

// Award ID, else grant ID, else proposal ID. The prefixes keep a grant or proposal number from
// merging with an award whose ID has the same text.
std::string awardKey(const spaWorkbookRow& row) {
  std::string award = trimSpace(row.AwardID);
  if (!award.empty()) return award;
  std::string key = "grant:" + trimSpace(row.GrantID);
  if (key == "grant:") key = "proposal:" + trimSpace(row.ProposalID);
  return key;
}

int roleRank(std::string_view role) { return role == "PI" ? 0 : role == "Co-PI" ? 1 : 2; }

// Collects all rows of one award. The three count maps feed mostFrequentString, since rows of one
// award may disagree on title, sponsor or proposal. Fiscal is ordered by year, which awardRecord
// relies on to find the latest one.
struct spaProjectAccumulator {
  std::string AwardID;
  std::map<std::string, int> Titles, Sponsors, ProposalIDs;
  std::map<std::int64_t, double> Fiscal;
  double Cumulative = 0;
  std::int64_t Rows = 0;
  std::vector<std::string> PeopleOrder;  // person keys in first-seen order
  std::map<std::string, spaWorkbookRow> People;
};

// The set holds distinct award IDs, as one award can fill many rows; its size becomes the
// summary's award count at the end.
struct SponsorAccumulator {
  SPASponsorSummary summary;
  std::set<std::string> awards;
};

// Keeps one row per person. The first row stays unless a later one names the person as PI, so
// Co-PI in 2025 and PI in 2026 leaves the 2026 row. The place in PeopleOrder does not change.
void addPerson(spaProjectAccumulator& acc, const spaWorkbookRow& row) {
  std::string key = personKey(row);
  if (key.empty()) return;
  auto it = acc.People.find(key);
  if (it == acc.People.end()) {
    acc.PeopleOrder.push_back(key);
    acc.People.emplace(key, row);
  } else if (spaRole(row.InvestigatorType) == "PI" &&
             spaRole(it->second.InvestigatorType) != "PI") {
    it->second = row;
  }
}

List<FundedProjectFacultyRole> awardPeople(const spaProjectAccumulator& acc,
                                           const spaFacultyIndexes& index) {
  std::vector<FundedProjectFacultyRole> links;
  for (const std::string& key : acc.PeopleOrder) {
    // People without a strict roster match are left out of the links, though their dollars remain
    // in the award's totals.
    if (auto link = spaMatchFaculty(index, acc.People.at(key))) links.push_back(*link);
  }
  // PI first, then Co-PI, then Investigator, each by name; of two links to one
  // person the one sorted first stays.
  std::stable_sort(links.begin(), links.end(), [](const auto& a, const auto& b) {
    int ra = roleRank(a.Role), rb = roleRank(b.Role);
    return ra != rb ? ra < rb : a.FacultyName < b.FacultyName;
  });
  List<FundedProjectFacultyRole> out = List<FundedProjectFacultyRole>::emptyValue();
  std::set<std::string> linked;
  for (auto& link : links) {
    // Two person keys can lead to one roster member, for example one by e-mail and one by name.
    // Because the links are already sorted by role, the insert that succeeds belongs to the
    // strongest role.
    if (linked.insert(link.FacultyID).second) out.push_back(std::move(link));
  }
  return out;
}

FundedProject awardRecord(const spaProjectAccumulator& acc, const std::string& key,
                          const spaFacultyIndexes& index, const std::string& now) {
  FundedProject p;
  std::string award = trimSpace(acc.AwardID);
  // An award without an ID takes its grouping key as number, such as "grant:" followed by the
  // grant ID. The record ID below is derived from this value alone, so changing the key format
  // changes the IDs of such records.
  p.AwardNumber = award.empty() ? key : award;
  p.SourceExternalID = p.AwardNumber;
  p.ID = "spa-xlsx-" + stableID({p.AwardNumber});
  p.Title = mostFrequentString(acc.Titles);
  p.Sponsor = mostFrequentString(acc.Sponsors);
  p.Agency = p.Sponsor;
  p.ProjectNumber = mostFrequentString(acc.ProposalIDs);
  p.AwardAmount = roundDollars(acc.Cumulative);
  p.AttributedAmount = p.AwardAmount;
  p.FiscalAmounts = List<FiscalAmount>::emptyValue();
  for (const auto& [year, amount] : acc.Fiscal) {
    p.FiscalAmounts.push_back({year, roundDollars(amount)});
  }
  // The last map entry is the latest year in which this award has rows, not the workbook's latest:
  // with rows in 2024 and 2025 only, the 2025 sum is used even if the workbook reaches 2027.
  if (!acc.Fiscal.empty()) p.LatestFYAmount = roundDollars(acc.Fiscal.rbegin()->second);
  p.Status = "Awarded";
  p.Organization = "QRU";
  p.InstitutionName = "QRU";
  p.InstitutionID = "qru";
  p.AtQRU = true;
  p.Source = kSPAWorkbookSource;
  p.Notes = kAwardNotes;
  p.SourceVerifiedAt = p.CreatedAt = p.UpdatedAt = now;
  p.Faculty = awardPeople(acc, index);
  return p;
}

}  // namespace

spaFacultyIndexes spaFacultyIndex(const std::vector<Faculty>& roster) {
  spaFacultyIndexes index;
  for (const Faculty& person : roster) {
    std::string email = toLowerUnicode(trimSpace(person.Email));
    // When two people share an e-mail, the later one in the roster replaces the earlier. Names
    // instead keep every holder, so that spaMatchFaculty can see when a name is ambiguous.
    if (!email.empty()) index.byEmail[email] = &person;
    std::string name = normPersonName(person.Name);
    if (!name.empty()) index.byName[name].push_back(&person);
  }
  return index;
}

// Tries the e-mail first and falls back to the name also when the row has an e-mail the roster
// lacks. No match and an ambiguous name both return nullopt, so a link is never a guess between
// two people.
std::optional<FundedProjectFacultyRole> spaMatchFaculty(const spaFacultyIndexes& index,
                                                        const spaWorkbookRow& row) {
  std::string email = toLowerUnicode(trimSpace(row.Email));
  const Faculty* person = nullptr;
  FundedProjectFacultyRole link;
  if (auto it = index.byEmail.find(email); !email.empty() && it != index.byEmail.end()) {
    person = it->second;
    link.Confidence = 100;
    link.MatchBasis = "Exact QRU SPA workbook email + ORVANTA roster";
  } else {
    auto named = index.byName.find(normPersonName(spaInvestigatorDisplayName(row.Investigator)));
    // Exactly one roster person may hold the name; with two holders the row stays unlinked.
    if (named == index.byName.end() || named->first.empty() || named->second.size() != 1) {
      return std::nullopt;
    }
    person = named->second.front();
    link.Confidence = 92;
    link.MatchBasis = "Unique normalized QRU SPA workbook name + ORVANTA roster";
  }
  link.FacultyID = person->ID;
  link.FacultyName = person->Name;
  link.Role = spaRole(row.InvestigatorType);
  link.SourcePersonID = row.WorkdayID;
  // Holds the row's e-mail even when the match was made by name, so it can differ from the
  // roster's or be empty.
  link.SourceEmail = email;
  return link;
}

// Ignores case and outer blanks. Blank or unknown types become "Investigator", so the result is
// never empty.
std::string spaRole(std::string_view investigatorType) {
  std::string type = toLowerUnicode(trimSpace(investigatorType));
  if (type == "c" || type == "copi" || type == "co-pi" || type == "coinvestigator" ||
      type == "co-investigator") {
    return "Co-PI";
  }
  if (type == "p" || type == "pi" || type == "principal investigator") return "PI";
  return "Investigator";
}

std::string spaInvestigatorDisplayName(std::string_view investigator) {
  std::string name = trimSpace(investigator);
  // Splits at the first comma; text without one is returned trimmed. The final trim handles a
  // missing part: "Doe," gives "Doe" without a leading blank.
  std::size_t comma = name.find(',');
  if (comma == std::string::npos) return name;
  std::string last = trimSpace(std::string_view(name).substr(0, comma));
  std::string given = collapseSpace(std::string_view(name).substr(comma + 1));
  return trimSpace(given + " " + last);
}

std::string mostFrequentString(const std::map<std::string, int>& counts) {
  std::string best;
  int bestCount = 0;
  for (const auto& [text, count] : counts) {
    if (trimSpace(text).empty()) continue;
    // The strict comparison keeps the earlier key on a tie: counts of 2 for both "A" and "B" give
    // "A". If all keys are blank, the result is empty.
    if (count > bestCount) best = text, bestCount = count;
  }
  return best;
}

std::pair<SPAWorkbookSummary, std::vector<FundedProject>> summarizeSPAWorkbook(
    const std::vector<spaWorkbookRow>& rows, std::string_view fileName,
    const std::vector<Faculty>& roster) {
  // Points into roster, which the caller keeps alive for the whole call.
  const spaFacultyIndexes index = spaFacultyIndex(roster);
  SPAWorkbookSummary s;
  std::map<std::int64_t, SPAFiscalSummary> years;
  std::vector<std::string> unitOrder;
  std::map<std::string, SPACostCenterSummary> units;
  std::vector<std::string> sponsorOrder;
  std::map<std::string, SponsorAccumulator> sponsors;
  std::vector<std::string> awardOrder;
  std::map<std::string, spaProjectAccumulator> awards;
  std::set<std::string> awardIDs, grants, engineeringAwards, engineeringPeople;

  for (const spaWorkbookRow& row : rows) {
    auto [year, fresh] = years.try_emplace(row.FiscalYear);
    if (fresh) year->second.FiscalYear = row.FiscalYear, year->second.Label = row.FiscalLabel;
    year->second.Rows++;
    year->second.Total += row.Cumulative;
    year->second.New += row.New;
    year->second.Continuing += row.Continuing;
    // Strictly greater, so the label comes from the first row seen for that year.
    if (row.FiscalYear > s.LatestFiscalYear) {
      s.LatestFiscalYear = row.FiscalYear;
      s.LatestFiscalLabel = row.FiscalLabel;
    }
    const std::string award = trimSpace(row.AwardID);
    const std::string person = personKey(row);
    if (isEngineeringRow(row)) {
      year->second.EngineeringTotal += row.Cumulative;
      s.EngineeringTotal += row.Cumulative;
      s.EngineeringRows++;
      if (!award.empty()) engineeringAwards.insert(award);
      if (!person.empty()) engineeringPeople.insert(person);
    }

    // Rows from validateRow already carry a unit ID; one without it gets the ID from the same
    // function, so both forms group together.
    std::string unitID = trimSpace(row.SPAUnitID).empty()
                             ? spaWorkbookUnitID(row.Hierarchy, row.CostCenterID, row.CostCenter)
                             : row.SPAUnitID;
    // The year is part of the key, so a cost center active in 2025 and 2026 gets one entry for
    // each year.
    std::string unitKey = std::to_string(row.FiscalYear) + "|" + unitID;
    auto [unit, newUnit] = units.try_emplace(unitKey);
    if (newUnit) {
      unitOrder.push_back(unitKey);
      unit->second = {row.FiscalYear, row.Hierarchy,    row.CostCenterID,     row.CostCenter,
                      unitID,         row.DepartmentID, row.DepartmentDisplay};
    }
    unit->second.Rows++;
    unit->second.New += row.New;
    unit->second.Continuing += row.Continuing;
    unit->second.Total += row.Cumulative;

    std::string sponsorName = trimSpace(row.Sponsor);
    // Gives blank sponsors a visible group in the sponsor list. The award's own counts below keep
    // the raw text, and mostFrequentString skips blanks there.
    if (sponsorName.empty()) sponsorName = "Unspecified sponsor";
    auto [sponsor, newSponsor] = sponsors.try_emplace(sponsorName);
    if (newSponsor)
      sponsorOrder.push_back(sponsorName), sponsor->second.summary.Sponsor = sponsorName;
    sponsor->second.summary.Rows++;
    sponsor->second.summary.Total += row.Cumulative;
    // Only real award IDs are counted. Rows without one still form a project through awardKey, so
    // there can be more projects than AwardCount.
    if (!award.empty()) sponsor->second.awards.insert(award), awardIDs.insert(award);
    // A grant is counted per award: the same grant ID under two awards counts as two.
    if (!trimSpace(row.GrantID).empty()) grants.insert(award + "|" + trimSpace(row.GrantID));

    std::string key = awardKey(row);
    auto [acc, newAward] = awards.try_emplace(key);
    // Rows sharing a key share the trimmed ID, so the first row's value will do; awardRecord trims
    // it.
    if (newAward) awardOrder.push_back(key), acc->second.AwardID = row.AwardID;
    acc->second.Rows++;
    acc->second.Titles[row.AwardName]++;
    acc->second.Sponsors[row.Sponsor]++;
    acc->second.ProposalIDs[row.ProposalID]++;
    acc->second.Fiscal[row.FiscalYear] += row.Cumulative;
    acc->second.Cumulative += row.Cumulative;
    addPerson(acc->second, row);

    s.Total += row.Cumulative;
  }

  s.Imported = true;
  s.FileName = std::string(fileName);
  s.Rows = static_cast<std::int64_t>(rows.size());
  s.AwardCount = static_cast<std::int64_t>(awardIDs.size());
  s.GrantCount = static_cast<std::int64_t>(grants.size());
  s.EngineeringAwardCount = static_cast<std::int64_t>(engineeringAwards.size());
  s.EngineeringInvestigatorCount = static_cast<std::int64_t>(engineeringPeople.size());

  s.FiscalYears = List<SPAFiscalSummary>::emptyValue();
  for (auto& [year, summary] : years) s.FiscalYears.push_back(std::move(summary));

  s.CostCenters = List<SPACostCenterSummary>::emptyValue();
  for (const std::string& key : unitOrder) s.CostCenters.push_back(units.at(key));
  // Stable, so units with the same year and cost center ID keep the order in which the workbook
  // first named them.
  std::stable_sort(s.CostCenters.begin(), s.CostCenters.end(), [](const auto& a, const auto& b) {
    return a.FiscalYear != b.FiscalYear ? a.FiscalYear < b.FiscalYear
                                        : a.CostCenterID < b.CostCenterID;
  });

  s.TopSponsors = List<SPASponsorSummary>::emptyValue();
  for (const std::string& name : sponsorOrder) {
    SponsorAccumulator& acc = sponsors.at(name);
    acc.summary.Awards = static_cast<std::int64_t>(acc.awards.size());
    s.TopSponsors.push_back(acc.summary);
  }
  // Sponsor names are unique here, so name as tie-breaker gives one fixed order and a repeatable
  // cut at the limit below.
  std::sort(s.TopSponsors.begin(), s.TopSponsors.end(), [](const auto& a, const auto& b) {
    return a.Total != b.Total ? a.Total > b.Total : a.Sponsor < b.Sponsor;
  });
  if (s.TopSponsors.size() > kTopSponsors) s.TopSponsors.resize(kTopSponsors);

  // Taken once so that all records of an import carry the same timestamp.
  const std::string now = nowISO();
  std::vector<FundedProject> projects;
  for (const std::string& key : awardOrder) {
    projects.push_back(awardRecord(awards.at(key), key, index, now));
  }
  // Largest latest-year amount first, then title; awards equal in both stay in order of first
  // appearance.
  std::stable_sort(projects.begin(), projects.end(), [](const auto& a, const auto& b) {
    return a.LatestFYAmount != b.LatestFYAmount ? a.LatestFYAmount > b.LatestFYAmount
                                                : a.Title < b.Title;
  });
  return {std::move(s), std::move(projects)};
}

}  // namespace orvanta
