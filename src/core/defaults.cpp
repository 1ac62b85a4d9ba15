#include "core/defaults.hpp"

#include <string>
#include <string_view>

#include "core/services.hpp"
#include "roster/home_institution.hpp"
#include "roster/seed_faculty.hpp"

namespace orvanta {

namespace {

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
                           serviceURL(Service::QruWeb, "/eng/" + std::string(code) + "/research/"));
}

SourceHealth sourceRow(const char* id, const char* name, const char* cls, std::string url,
                       const char* method) {
  return SourceHealth{
      .ID = id, .Name = name, .Class = cls, .URL = std::move(url), .Method = method};
}

}  // namespace

Institution builtInInstitution() {
  return Institution{.ID = kHomeInstitutionID,
                     .Name = std::string(home::kUniversityName),
                     .RootURL = serviceURL(Service::QruWeb, "/"),
                     .Enabled = true,
                     .BuiltIn = true};
}

std::vector<College> builtInColleges() {
  return {College{.ID = "qru-eng",
                  .InstitutionID = kHomeInstitutionID,
                  .Name = "QRU College of Engineering",
                  .RootURL = serviceURL(Service::QruWeb, "/eng/"),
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
                        serviceURL(Service::QruDmae, "/")),
  };
}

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

std::vector<SourceHealth> defaultSources() {
  return {
      sourceRow("nsf-full", "NSF Full Funding Catalog", "Federal",
                serviceURL(Service::NsfWeb, "/funding/opportunities"),
                "robots.txt-discovered current + archived NSF pages + Grants.gov "
                "posted/closed/archive reconciliation"),
      sourceRow("grantsgov", "Grants.gov", "Federal", serviceURL(Service::GrantsWeb, "/"),
                "Complete posted + closed search2 inventory + NSF archive history + daily XML "
                "bulk detail + targeted fetchOpportunity fallback"),
      sourceRow("qru-eng-news", "QRU Engineering News", "Local research signal",
                serviceURL(Service::QruWeb, "/eng/news-stories/index.php"),
                "Direct QRU Engineering news-page collector with current/mirror fallback; "
                "signal-only"),
      sourceRow("darpa", "DARPA Opportunities", "Federal R&D",
                serviceURL(Service::Darpa, "/work-with-us/opportunities"),
                "Official opportunities page/RSS watch"),
      sourceRow("onr", "Office of Naval Research", "Federal R&D",
                serviceURL(Service::Onr, "/work-with-us/funding-opportunities/announcements"),
                "Direct announcements crawler"),
      sourceRow("arpae", "ARPA-E eXCHANGE", "Federal R&D", serviceURL(Service::ArpaE, "/"),
                "Direct opportunity crawler"),
      sourceRow("doe-science", "DOE Office of Science", "Federal",
                serviceURL(Service::DoeScience, "/grants/FOAs/Open"), "Direct funding page watch"),
      sourceRow("nasa", "NASA NSPIRES", "Federal", serviceURL(Service::NasaNspires, "/external/"),
                "Direct solicitation portal watch"),
      sourceRow("iarpa", "IARPA R&D Opportunities", "Federal R&D",
                serviceURL(Service::Iarpa, "/engage-with-us/open-r-d-opportunities"),
                "Official open R&D status page"),
      sourceRow("simons", "Simons Foundation", "Foundation",
                serviceURL(Service::Simons, "/funding-opportunities/"),
                "Open/Rolling catalog parser"),
      sourceRow("sloan", "Alfred P. Sloan Foundation", "Foundation",
                serviceURL(Service::Sloan, "/grants/open-calls"),
                "Open Calls + year-round grant process + Research Fellowship validation"),
      sourceRow("schmidt", "Schmidt Sciences", "Foundation",
                serviceURL(Service::Schmidt, "/opportunities/"),
                "Official current-open-call cards + external Apply links"),
      sourceRow("moore", "Gordon and Betty Moore Foundation", "Foundation",
                serviceURL(Service::Moore, "/about/our-grantmaking"), "Explicit RFP/watch page"),
      // The id is "rwfj" (f before j): collectors and stored states use it.
      sourceRow("rwfj", "Robert Wood Johnson Foundation", "Foundation",
                serviceURL(Service::Rwjf, "/en/grants/active-funding-opportunities.html"),
                "Direct calls crawler"),
      sourceRow("knight", "Knight Foundation", "Foundation",
                serviceURL(Service::Knight, "/how-we-fund/"),
                "Official open-call policy + current challenge status"),
      sourceRow("amazon", "Amazon Research Awards", "Corporate",
                serviceURL(Service::AmazonScience, "/research-awards/call-for-proposals"),
                "Source-specific cycle status + CFP validation"),
      sourceRow("microsoft", "Microsoft Research", "Corporate",
                serviceURL(Service::Microsoft, "/en-us/research/academic-programs/"),
                "Source-specific Academic Programs catalog + program-page validation"),
      sourceRow("google", "Google Research", "Corporate",
                serviceURL(Service::GoogleResearch, "/programs-and-events/"), "Programs/RFP watch"),
      sourceRow("meta", "Meta Research", "Corporate",
                serviceURL(Service::MetaAI, "/research/request-for-proposals/"),
                "Source-specific Open Proposals catalog"),
      sourceRow("nvidia", "NVIDIA Academic Grant Program", "Corporate",
                serviceURL(Service::Nvidia,
                           "/en-us/industries/higher-education-research/academic-grant-program/"),
                "Current-cycle watch"),
      sourceRow("belvarnia-bor", "Belvarnia Board of Regents", "State",
                serviceURL(Service::BorBoard, "/"),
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
