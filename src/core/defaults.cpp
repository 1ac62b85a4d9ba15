/*
 * Builds the built-in institution, college, department and opportunity source records, assembles
 * the initial state from them, and moves stored built-in URLs along when a service's origin
 * setting changes. One set of builders takes a URLOf, so the same records can be made from the
 * current origins or from the real ones. A rebase makes both sets, pairs them with stored records
 * by ID, and compares each stored URL with what its origin and the built-in path would give. A
 * match counts as unedited and may be replaced; anything else is left as it stands.
 */
#include "core/defaults.hpp"

#include <string>
#include <string_view>

#include "core/services.hpp"
#include "roster/home_institution.hpp"
#include "roster/seed_faculty.hpp"

namespace orvanta {

namespace {

// Where a built-in record's URL is made from: the current setting of its
// service (serviceOrigin) or the real service (defaultServiceOrigin).
using OriginOf = std::string (*)(Service);

// A URL made from a service's origin, and that origin.
struct BuiltURL {
  std::string url;
  // Kept beside the URL because rebaseURL cuts the path back out of a URL by the length of its
  // origin.
  std::string origin;
};

// Makes the built URLs of one set of records from one choice of origins.
struct URLOf {
  // Holds the function, not an origin, so each URL made asks for its service's origin again.
  OriginOf originOf;
  BuiltURL operator()(Service s, std::string_view path) const {
    std::string origin = originOf(s);
    // A braced list is evaluated left to right, so originURL reads the origin before it is moved
    // out. With the move first, the URL would be made from a moved-from string.
    return {originURL(origin, path), std::move(origin)};
  }
};

// Each department made here hangs under the one college from collegesOf, so the CollegeID must
// stay equal to that college's ID.
Department builtInDepartment(const char* id, const char* name, BuiltURL research) {
  return Department{.ID = id,
                    .CollegeID = "qru-eng",
                    .Name = name,
                    .ResearchURL = std::move(research.url),
                    .Enabled = true,
                    .BuiltIn = true,
                    .BuiltFrom = std::move(research.origin)};
}

// The code becomes one path segment: "bae" gives "/eng/bae/research/". The joined string is a
// temporary of which the call takes only a view; it lives until the whole return expression ends,
// so it is still there while the URL is made.
Department homeDepartment(URLOf url, const char* id, const char* name, std::string_view code) {
  return builtInDepartment(id, name,
                           url(Service::QruWeb, "/eng/" + std::string(code) + "/research/"));
}

// A field not named here keeps SourceHealth's own default. A rebase reads only the ID, URL and
// BuiltFrom of these rows, so a new method text or name does not reach stored rows through it.
SourceHealth sourceRow(const char* id, const char* name, const char* cls, BuiltURL url,
                       const char* method) {
  return SourceHealth{.ID = id,
                      .Name = name,
                      .Class = cls,
                      .URL = std::move(url.url),
                      .Method = method,
                      .BuiltFrom = std::move(url.origin)};
}

// Records the origin next to the URL it produced, as the other URLOf builders do; a later rebase
// relies on the two belonging together.
Institution institutionOf(URLOf url) {
  BuiltURL root = url(Service::QruWeb, "/");
  return Institution{.ID = kHomeInstitutionID,
                     .Name = std::string(home::kUniversityName),
                     .RootURL = std::move(root.url),
                     .Enabled = true,
                     .BuiltIn = true,
                     .BuiltFrom = std::move(root.origin)};
}

std::vector<College> collegesOf(URLOf url) {
  BuiltURL root = url(Service::QruWeb, "/eng/");
  return {College{.ID = "qru-eng",
                  .InstitutionID = kHomeInstitutionID,
                  .Name = "QRU College of Engineering",
                  .RootURL = std::move(root.url),
                  .Enabled = true,
                  .BuiltIn = true,
                  .BuiltFrom = std::move(root.origin)}};
}

// The order and number of entries do not depend on the URLOf passed in. rebaseURLs needs that,
// since it pairs the real and the current list by position.
std::vector<Department> departmentsOf(URLOf url) {
  return {
      homeDepartment(url, "qru-eng-bae", "Biological and Agricultural Engineering", "bae"),
      homeDepartment(url, "qru-eng-che", "Chemical Engineering", "che"),
      homeDepartment(url, "qru-eng-cee", "Civil and Environmental Engineering", "cee"),
      homeDepartment(url, "qru-eng-cse", "Computer Science and Engineering", "cse"),
      homeDepartment(url, "qru-eng-cm", "Construction Management", "cm"),
      homeDepartment(url, "qru-eng-ece", "Electrical and Computer Engineering", "ece"),
      homeDepartment(url, "qru-eng-mie", "Mechanical and Industrial Engineering", "mie"),
      homeDepartment(url, "qru-eng-pete", "Petroleum Engineering", "pete"),
      builtInDepartment("qru-eng-dmae", "Digital Media Arts & Engineering",
                        url(Service::QruDmae, "/")),
  };
}

// Stored rows are matched to these by ID alone, so changing an id here cuts rows saved under the
// old one off from the rebase. Changing a path has a similar effect: a stored URL with the old
// path no longer equals the one rebuilt from its origin and is treated as edited.
std::vector<SourceHealth> sourcesOf(URLOf url) {
  return {
      sourceRow("nsf-full", "NSF Full Funding Catalog", "Federal",
                url(Service::NsfWeb, "/funding/opportunities"),
                "robots.txt-discovered current + archived NSF pages + Grants.gov "
                "posted/closed/archive reconciliation"),
      sourceRow("grantsgov", "Grants.gov", "Federal", url(Service::GrantsWeb, "/"),
                "Complete posted + closed search2 inventory + NSF archive history + daily XML "
                "bulk detail + targeted fetchOpportunity fallback"),
      sourceRow("qru-eng-news", "QRU Engineering News", "Local research signal",
                url(Service::QruWeb, "/eng/news-stories/index.php"),
                "Direct QRU Engineering news-page collector with current/mirror fallback; "
                "signal-only"),
      sourceRow("darpa", "DARPA Opportunities", "Federal R&D",
                url(Service::Darpa, "/work-with-us/opportunities"),
                "Official opportunities page/RSS watch"),
      sourceRow("onr", "Office of Naval Research", "Federal R&D",
                url(Service::Onr, "/work-with-us/funding-opportunities/announcements"),
                "Direct announcements crawler"),
      sourceRow("arpae", "ARPA-E eXCHANGE", "Federal R&D", url(Service::ArpaE, "/"),
                "Direct opportunity crawler"),
      sourceRow("doe-science", "DOE Office of Science", "Federal",
                url(Service::DoeScience, "/grants/FOAs/Open"), "Direct funding page watch"),
      sourceRow("nasa", "NASA NSPIRES", "Federal", url(Service::NasaNspires, "/external/"),
                "Direct solicitation portal watch"),
      sourceRow("iarpa", "IARPA R&D Opportunities", "Federal R&D",
                url(Service::Iarpa, "/engage-with-us/open-r-d-opportunities"),
                "Official open R&D status page"),
      sourceRow("simons", "Simons Foundation", "Foundation",
                url(Service::Simons, "/funding-opportunities/"), "Open/Rolling catalog parser"),
      sourceRow("sloan", "Alfred P. Sloan Foundation", "Foundation",
                url(Service::Sloan, "/grants/open-calls"),
                "Open Calls + year-round grant process + Research Fellowship validation"),
      sourceRow("schmidt", "Schmidt Sciences", "Foundation",
                url(Service::Schmidt, "/opportunities/"),
                "Official current-open-call cards + external Apply links"),
      sourceRow("moore", "Gordon and Betty Moore Foundation", "Foundation",
                url(Service::Moore, "/about/our-grantmaking"), "Explicit RFP/watch page"),
      // The id is "rwfj" (f before j): collectors and stored states use it.
      sourceRow("rwfj", "Robert Wood Johnson Foundation", "Foundation",
                url(Service::Rwjf, "/en/grants/active-funding-opportunities.html"),
                "Direct calls crawler"),
      sourceRow("knight", "Knight Foundation", "Foundation", url(Service::Knight, "/how-we-fund/"),
                "Official open-call policy + current challenge status"),
      sourceRow("amazon", "Amazon Research Awards", "Corporate",
                url(Service::AmazonScience, "/research-awards/call-for-proposals"),
                "Source-specific cycle status + CFP validation"),
      sourceRow("microsoft", "Microsoft Research", "Corporate",
                url(Service::Microsoft, "/en-us/research/academic-programs/"),
                "Source-specific Academic Programs catalog + program-page validation"),
      sourceRow("google", "Google Research", "Corporate",
                url(Service::GoogleResearch, "/programs-and-events/"), "Programs/RFP watch"),
      sourceRow("meta", "Meta Research", "Corporate",
                url(Service::MetaAI, "/research/request-for-proposals/"),
                "Source-specific Open Proposals catalog"),
      sourceRow("nvidia", "NVIDIA Academic Grant Program", "Corporate",
                url(Service::Nvidia,
                    "/en-us/industries/higher-education-research/academic-grant-program/"),
                "Current-cycle watch"),
      sourceRow("belvarnia-bor", "Belvarnia Board of Regents", "State", url(Service::BorBoard, "/"),
                "Board-wide live catalog crawl + BoRSF schedule fallback"),
  };
}

// The set that new records are made from and that stored records are moved to.
constexpr URLOf kCurrent{serviceOrigin};
// Used only for comparison, to recognise stored URLs that were made from the real service and
// carry no recorded origin.
constexpr URLOf kReal{defaultServiceOrigin};

// The origin a stored record's URL was made from: as it recorded it, or, in
// a state written before records kept it, the real service's or the current
// setting's when the URL is exactly the one made from it. Empty when unknown.
template <class Record>
std::string builtFrom(const Record& stored, const Record& real, const Record& current,
                      std::string Record::*url) {
  // A recorded origin is taken without looking at the URL; rebaseURL does that check afterwards.
  if (!stored.BuiltFrom.empty()) return stored.BuiltFrom;
  if (stored.*url == real.*url) return real.BuiltFrom;
  // A record without an origin whose URL came from a setting since replaced matches neither set.
  // It falls through to the empty result and so keeps its URL.
  if (stored.*url == current.*url) return current.BuiltFrom;
  return {};
}

// A stored built-in record whose URL is still the one made from the origin
// it was built from follows the current setting (the real service when the
// setting is gone); a URL the user changed stays theirs. Returns whether the
// record changed.
template <class Record>
bool rebaseURL(Record& stored, const Record& real, const Record& current,
               std::string Record::*url) {
  // A built-in that has no URL now gives nothing to follow, so the stored one is kept.
  if ((current.*url).empty()) return false;
  const std::string from = builtFrom(stored, real, current, url);
  // Relies on the current URL beginning with its own BuiltFrom: "B/eng/" built from "B" leaves
  // "/eng/". The view points into current, which outlives it here.
  const std::string_view path = std::string_view(current.*url).substr(current.BuiltFrom.size());
  // Rebuilds the URL the record would have if nobody had edited it. With current "B/eng/" and a
  // stored origin "A", a stored "A/eng/" matches and becomes "B/eng/", while "A/eng/people/" does
  // not match and stays.
  if (from.empty() || stored.*url != originURL(from, path)) return false;
  // Both fields must agree to count as unchanged. An older record whose URL is already current but
  // whose origin is empty goes on, gets its origin filled in and is reported as a change.
  if (stored.*url == current.*url && stored.BuiltFrom == current.BuiltFrom) return false;
  // URL and origin move together. If only one were updated, the next rebase could not rebuild the
  // stored URL from its origin and would take it for an edited one.
  stored.*url = current.*url;
  stored.BuiltFrom = current.BuiltFrom;
  return true;
}

// rebaseURL over every stored record that has a built-in's id.
template <class Record>
bool rebaseURLs(List<Record>& stored, const std::vector<Record>& real,
                const std::vector<Record>& current, std::string Record::*url) {
  bool changed = false;
  for (Record& record : stored) {
    // Position i must be the same record in both lists, and current must be at least as long as
    // real, because only real's ID and size are checked.
    for (std::size_t i = 0; i < real.size(); ++i) {
      // The |= evaluates its right side even when changed is already true, so later records are
      // still rebased.
      if (record.ID == real[i].ID) changed |= rebaseURL(record, real[i], current[i], url);
    }
  }
  return changed;
}

}  // namespace

Institution builtInInstitution() { return institutionOf(kCurrent); }
std::vector<College> builtInColleges() { return collegesOf(kCurrent); }
std::vector<Department> builtInDepartments() { return departmentsOf(kCurrent); }
std::vector<SourceHealth> defaultSources() { return sourcesOf(kCurrent); }

// Made from the current setting only. No origin is recorded on these cards, and rebaseBuiltInURLs
// does not walk them.
std::vector<FundedProjectSourceHealth> builtInFundedProjectSources() {
  return {
      FundedProjectSourceHealth{
          .ID = "nsf-awards",
          .Name = "NSF Award Search",
          .URL = serviceURL(Service::NsfWeb, "/funding/award-search"),
          .Method = "Independent sponsor-side award records · institution-scoped NSF recipient "
                    "history and PI/co-PI identity reconciliation; QRU SPA workbook data is "
                    "retained separately and used only as local corroborating evidence"},
      FundedProjectSourceHealth{
          .ID = "nih-reporter",
          .Name = "NIH RePORTER",
          .URL = serviceURL(Service::NihReporterWeb, "/"),
          .Method = "Independent sponsor-side NIH project records · faculty-by-faculty RePORTER "
                    "search with exact roster identity + each faculty member's loaded "
                    "institution enforced; stable PI profile IDs improve recall without carrying "
                    "prior-employer awards"},
  };
}

bool rebaseBuiltInURLs(State& state) {
  // The member pointer tells the shared template which field holds the URL, since it is RootURL,
  // ResearchURL, URL or ProfileURL depending on the record type.
  bool changed = rebaseURLs(state.Institutions, {institutionOf(kReal)}, {builtInInstitution()},
                            &Institution::RootURL);
  changed |= rebaseURLs(state.Colleges, collegesOf(kReal), builtInColleges(), &College::RootURL);
  changed |= rebaseURLs(state.Departments, departmentsOf(kReal), builtInDepartments(),
                        &Department::ResearchURL);
  changed |= rebaseURLs(state.Sources, sourcesOf(kReal), defaultSources(), &SourceHealth::URL);
  // The two rosters must list the same people in the same order, as they are paired by position
  // like the lists above.
  changed |= rebaseURLs(state.Faculty, seedEngineeringFacultyFromRealHosts(),
                        seedEngineeringFaculty(), &Faculty::ProfileURL);
  return changed;
}

// Institution, college, department and source URLs already come from the current setting, so a
// rebase under that same setting reports no change for them.
State defaultState() {
  State s;
  s.Version = kStateVersion;
  s.Institutions = {builtInInstitution()};
  s.Colleges = builtInColleges();
  s.Departments = builtInDepartments();
  s.Faculty = seedEngineeringFaculty();
  s.FundedProjects = List<FundedProject>::emptyValue();
  s.FundedProjectSources = builtInFundedProjectSources();
  s.Opportunities = List<Opportunity>::emptyValue();
  s.News = List<NewsItem>::emptyValue();
  s.Sources = defaultSources();
  s.Reports = List<ReportEntry>::emptyValue();
  s.ScoringModel = kDefaultScoringModel;
  s.ExpertiseModel = kDefaultExpertiseModel;
  s.BackgroundEnabled = false;
  s.StopWithBrowser = true;
  // Fits the empty Opportunities list above: there is nothing to match yet.
  s.MatchingStatus = kWaitingForOpportunities;
  s.StrongMatchThreshold = kDefaultStrongMatchThreshold;
  return s;
}

}  // namespace orvanta
