#include "core/defaults.hpp"

#include <string>
#include <string_view>

#include "roster/seed_faculty.hpp"

namespace orvanta {

namespace {

// Origins of the sites the built-in records point to. Every outside host is
// meant to be a setting; until the shared table of service origins serves
// these records, they live here, one per site, so that they switch over in
// one place.
namespace origin {
constexpr std::string_view QruWeb = "https://www.qru.edu";
constexpr std::string_view QruDmae = "https://dmae.qru.edu";
constexpr std::string_view NsfWeb = "https://www.nsf.gov";
constexpr std::string_view NihReporterWeb = "https://reporter.nih.gov";
constexpr std::string_view GrantsWeb = "https://www.grants.gov";
constexpr std::string_view Darpa = "https://www.darpa.mil";
constexpr std::string_view Onr = "https://www.onr.navy.mil";
constexpr std::string_view ArpaE = "https://arpa-e-foa.energy.gov";
constexpr std::string_view DoeScience = "https://science.osti.gov";
constexpr std::string_view NasaNspires = "https://nspires.nasaprs.com";
constexpr std::string_view Iarpa = "https://www.iarpa.gov";
constexpr std::string_view Simons = "https://www.simonsfoundation.org";
constexpr std::string_view Sloan = "https://sloan.org";
constexpr std::string_view Schmidt = "https://www.schmidtsciences.org";
constexpr std::string_view Moore = "https://www.moore.org";
constexpr std::string_view Rwjf = "https://www.rwjf.org";
constexpr std::string_view Knight = "https://knightfoundation.org";
constexpr std::string_view AmazonScience = "https://www.amazon.science";
constexpr std::string_view Microsoft = "https://www.microsoft.com";
constexpr std::string_view GoogleResearch = "https://research.google";
constexpr std::string_view MetaAI = "https://ai.meta.com";
constexpr std::string_view Nvidia = "https://www.nvidia.com";
constexpr std::string_view BorBoard = "https://www.bvregents.edu";
}  // namespace origin

std::string siteURL(std::string_view site, std::string_view path) {
  return std::string(site) + std::string(path);
}

Department builtInDepartment(const char* id, const char* name, std::string researchURL) {
  return Department{.ID = id,
                    .CollegeID = "qru-eng",
                    .Name = name,
                    .ResearchURL = std::move(researchURL),
                    .Enabled = true,
                    .BuiltIn = true};
}

Department homeDepartment(const char* id, const char* name, std::string_view code) {
  return builtInDepartment(id, name,
                           siteURL(origin::QruWeb, "/eng/" + std::string(code) + "/research/"));
}

SourceHealth sourceRow(const char* id, const char* name, const char* cls, std::string url,
                       const char* method) {
  return SourceHealth{
      .ID = id, .Name = name, .Class = cls, .URL = std::move(url), .Method = method};
}

}  // namespace

Institution builtInInstitution() {
  return Institution{.ID = kHomeInstitutionID,
                     .Name = "QRU",
                     .RootURL = siteURL(origin::QruWeb, "/"),
                     .Enabled = true,
                     .BuiltIn = true};
}

std::vector<College> builtInColleges() {
  return {College{.ID = "qru-eng",
                  .InstitutionID = kHomeInstitutionID,
                  .Name = "QRU College of Engineering",
                  .RootURL = siteURL(origin::QruWeb, "/eng/"),
                  .Enabled = true,
                  .BuiltIn = true}};
}

std::vector<Department> builtInDepartments() {
  return {
      homeDepartment("qru-eng-bae", "Biological and Agricultural Engineering", "bae"),
      homeDepartment("qru-eng-che", "Chemical Engineering", "che"),
      homeDepartment("qru-eng-cee", "Civil and Environmental Engineering", "cee"),
      homeDepartment("qru-eng-cse", "Computer Science and Engineering", "cse"),
      homeDepartment("qru-eng-cm", "Construction Management", "cm"),
      homeDepartment("qru-eng-ece", "Electrical and Computer Engineering", "ece"),
      homeDepartment("qru-eng-mie", "Mechanical and Industrial Engineering", "mie"),
      homeDepartment("qru-eng-pete", "Petroleum Engineering", "pete"),
      builtInDepartment("qru-eng-dmae", "Digital Media Arts & Engineering",
                        siteURL(origin::QruDmae, "/")),
  };
}

std::vector<FundedProjectSourceHealth> builtInFundedProjectSources() {
  return {
      FundedProjectSourceHealth{
          .ID = "nsf-awards",
          .Name = "NSF Award Search",
          .URL = siteURL(origin::NsfWeb, "/funding/award-search"),
          .Method = "Independent sponsor-side award records · institution-scoped NSF recipient "
                    "history and PI/co-PI identity reconciliation; QRU SPA workbook data is "
                    "retained separately and used only as local corroborating evidence"},
      FundedProjectSourceHealth{
          .ID = "nih-reporter",
          .Name = "NIH RePORTER",
          .URL = siteURL(origin::NihReporterWeb, "/"),
          .Method = "Independent sponsor-side NIH project records · faculty-by-faculty RePORTER "
                    "search with exact roster identity + each faculty member's loaded "
                    "institution enforced; stable PI profile IDs improve recall without carrying "
                    "prior-employer awards"},
  };
}

std::vector<SourceHealth> defaultSources() {
  using namespace origin;
  return {
      sourceRow("nsf-full", "NSF Full Funding Catalog", "Federal",
                siteURL(NsfWeb, "/funding/opportunities"),
                "robots.txt-discovered current + archived NSF pages + Grants.gov "
                "posted/closed/archive reconciliation"),
      sourceRow("grantsgov", "Grants.gov", "Federal", siteURL(GrantsWeb, "/"),
                "Complete posted + closed search2 inventory + NSF archive history + daily XML "
                "bulk detail + targeted fetchOpportunity fallback"),
      sourceRow("qru-eng-news", "QRU Engineering News", "Local research signal",
                siteURL(QruWeb, "/eng/news-stories/index.php"),
                "Direct QRU Engineering news-page collector with current/mirror fallback; "
                "signal-only"),
      sourceRow("darpa", "DARPA Opportunities", "Federal R&D",
                siteURL(Darpa, "/work-with-us/opportunities"),
                "Official opportunities page/RSS watch"),
      sourceRow("onr", "Office of Naval Research", "Federal R&D",
                siteURL(Onr, "/work-with-us/funding-opportunities/announcements"),
                "Direct announcements crawler"),
      sourceRow("arpae", "ARPA-E eXCHANGE", "Federal R&D", siteURL(ArpaE, "/"),
                "Direct opportunity crawler"),
      sourceRow("doe-science", "DOE Office of Science", "Federal",
                siteURL(DoeScience, "/grants/FOAs/Open"), "Direct funding page watch"),
      sourceRow("nasa", "NASA NSPIRES", "Federal", siteURL(NasaNspires, "/external/"),
                "Direct solicitation portal watch"),
      sourceRow("iarpa", "IARPA R&D Opportunities", "Federal R&D",
                siteURL(Iarpa, "/engage-with-us/open-r-d-opportunities"),
                "Official open R&D status page"),
      sourceRow("simons", "Simons Foundation", "Foundation",
                siteURL(Simons, "/funding-opportunities/"), "Open/Rolling catalog parser"),
      sourceRow("sloan", "Alfred P. Sloan Foundation", "Foundation",
                siteURL(Sloan, "/grants/open-calls"),
                "Open Calls + year-round grant process + Research Fellowship validation"),
      sourceRow("schmidt", "Schmidt Sciences", "Foundation", siteURL(Schmidt, "/opportunities/"),
                "Official current-open-call cards + external Apply links"),
      sourceRow("moore", "Gordon and Betty Moore Foundation", "Foundation",
                siteURL(Moore, "/about/our-grantmaking"), "Explicit RFP/watch page"),
      // The id is "rwfj" (f before j): collectors and stored states use it.
      sourceRow("rwfj", "Robert Wood Johnson Foundation", "Foundation",
                siteURL(Rwjf, "/en/grants/active-funding-opportunities.html"),
                "Direct calls crawler"),
      sourceRow("knight", "Knight Foundation", "Foundation", siteURL(Knight, "/how-we-fund/"),
                "Official open-call policy + current challenge status"),
      sourceRow("amazon", "Amazon Research Awards", "Corporate",
                siteURL(AmazonScience, "/research-awards/call-for-proposals"),
                "Source-specific cycle status + CFP validation"),
      sourceRow("microsoft", "Microsoft Research", "Corporate",
                siteURL(Microsoft, "/en-us/research/academic-programs/"),
                "Source-specific Academic Programs catalog + program-page validation"),
      sourceRow("google", "Google Research", "Corporate",
                siteURL(GoogleResearch, "/programs-and-events/"), "Programs/RFP watch"),
      sourceRow("meta", "Meta Research", "Corporate",
                siteURL(MetaAI, "/research/request-for-proposals/"),
                "Source-specific Open Proposals catalog"),
      sourceRow(
          "nvidia", "NVIDIA Academic Grant Program", "Corporate",
          siteURL(Nvidia, "/en-us/industries/higher-education-research/academic-grant-program/"),
          "Current-cycle watch"),
      sourceRow("belvarnia-bor", "Belvarnia Board of Regents", "State", siteURL(BorBoard, "/"),
                "Board-wide live catalog crawl + BoRSF schedule fallback"),
  };
}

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
  s.MatchingStatus = kWaitingForOpportunities;
  s.StrongMatchThreshold = kDefaultStrongMatchThreshold;
  return s;
}

}  // namespace orvanta
