// Real institution names through the page's routes: the NSF source refresh
// credits each roster institution with its awards as the award service names
// their recipients, and says how many recipient-history awards it left
// uncredited; the scholarly refresh attributes papers whose affiliations name
// the person's institution as publishers write them, and none whose
// affiliation names another.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/jobs.hpp"
#include "core/log.hpp"
#include "core/services.hpp"
#include "expertise/scholarly_fixture.hpp"
#include "funding/funded_world.hpp"
#include "funding/json_retry.hpp"
#include "support/fake_nsf_awards.hpp"
#include "support/route_call.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// A roster institution, one person of it, and how a source names it.
struct NamedInstitution {
  // The stem of the record ids, and part of the person's name. It must be unique among the
  // institutions put into one state, or two of them would share a college, department and person.
  const char* id;
  const char* roster;      // as the research office typed it
  const char* recipient;   // the award service's awardeeName, or an affiliation
  // Left empty in the affiliation tables, where any place is part of the affiliation text itself.
  const char* city = "";   // awardeeCity
  const char* state = "";  // awardeeStateCode
};

// Adds a chain of one institution, one college, one department and one person, linked by ids made
// from the stem: "pitt" gives "pitt-c", "pitt-d" and "pitt-p". The tests rebuild the "-p" id to
// find the person again, so the suffixes must stay the same in both places. Everything is enabled,
// and the caller provides the locking.
void addInstitution(State& s, const NamedInstitution& i, const std::string& person) {
  const std::string id = i.id;
  s.Institutions.push_back({.ID = id, .Name = i.roster, .Enabled = true, .Manual = true});
  s.Colleges.push_back({.ID = id + "-c", .InstitutionID = id, .Name = "Science", .Enabled = true});
  s.Departments.push_back(
      {.ID = id + "-d", .CollegeID = id + "-c", .Name = "Physics", .Enabled = true});
  s.Faculty.push_back({.ID = id + "-p",
                       .CollegeID = id + "-c",
                       .DepartmentID = id + "-d",
                       .Name = person,
                       .Enabled = true});
}

// A person's name of two words unique to the institution.
std::string personAt(const NamedInstitution& i) { return std::string("Quinn ") + i.id + "son"; }

// Awards lost before: legal names, a state-related university's tail, a
// flagship named by its system's short name, a recipient city that is no
// listed city of its own, a four-word unit and the short names everyone
// types.
constexpr NamedInstitution kAwardees[] = {
    {"pitt", "University of Pittsburgh",
     "University of Pittsburgh-Of the Commonwealth System of Higher Education", "PITTSBURGH", "PA"},
    {"temple", "Temple University",
     "Temple University-Of The Commonwealth System of Higher Education", "PHILADELPHIA", "PA"},
    {"gsu", "Georgia State University", "Georgia State University Research Foundation, Inc.",
     "ATLANTA", "GA"},
    {"iit", "Illinois Institute of Technology", "Illinois Institute of Technology", "CHICAGO",
     "IL"},
    {"utk", "University of Tennessee", "University of Tennessee Knoxville", "KNOXVILLE", "TN"},
    {"cu", "University of Colorado", "University of Colorado at Boulder", "BOULDER", "CO"},
    {"unl", "University of Nebraska", "University of Nebraska-Lincoln", "LINCOLN", "NE"},
    {"uiuc", "University of Illinois", "University of Illinois at Urbana-Champaign", "CHAMPAIGN",
     "IL"},
    {"umass", "University of Massachusetts Amherst", "University of Massachusetts Amherst",
     "HADLEY", "MA"},
    {"olemiss", "University of Mississippi", "University of Mississippi", "UNIVERSITY", "MS"},
    {"tufts", "Tufts University", "Trustees of Tufts College", "MEDFORD", "MA"},
    {"tulane", "Tulane University", "The Administrators of the Tulane Educational Fund",
     "NEW ORLEANS", "LA"},
    {"cornell", "Cornell University", "Cornell University - State", "ITHACA", "NY"},
    {"ccny", "City College of New York", "CUNY City College", "NEW YORK", "NY"},
    {"ucsd", "University of California San Diego",
     "University of California-San Diego Scripps Inst of Oceanography", "LA JOLLA", "CA"},
    {"mit", "MIT", "Massachusetts Institute of Technology", "CAMBRIDGE", "MA"},
    {"caltech", "Caltech", "California Institute of Technology", "PASADENA", "CA"},
    {"nyu", "NYU", "New York University", "NEW YORK", "NY"},
    {"umd", "UMD", "University of Maryland, College Park", "COLLEGE PARK", "MD"},
    {"upenn", "UPenn", "Trustees of the University of Pennsylvania", "PHILADELPHIA", "PA"},
    {"washu", "WashU", "Washington University", "SAINT LOUIS", "MO"},
    {"ncsu", "NC State", "North Carolina State University", "RALEIGH", "NC"},
    {"uwmadison", "UW-Madison", "University of Wisconsin-Madison", "MADISON", "WI"},
};

// Puts a fake award service under the funded-projects world, which supplies the app, the folder
// and the calls to the routes. The service address, the retry wait and the log file are set
// outside the fixture's own members, so TearDown has to put them back.
class InstitutionCreditNSFRoute : public ::testing::Test, public test_support::FundedWorld {
 protected:
  void SetUp() override {
    ASSERT_TRUE(setServiceOriginForTesting(Service::NsfAwardsApi, nsfServer.origin()));
    // Replaces the pause between retries with a function that returns at once, so a retried
    // request costs no waiting time.
    setJSONRetryWaitForTesting([](const Context&, std::chrono::nanoseconds) { return true; });
    ASSERT_TRUE(logging::openFile(dir / "orvanta.log"));
  }
  void TearDown() override {
    // Comes first because a job still running could write to the log or call the fake service
    // while these are being taken away.
    EXPECT_TRUE(waitForJobThreads(60s));
    logging::closeFile();
    setJSONRetryWaitForTesting(nullptr);
    resetServiceSettingsForTesting();
  }

  // Declared before nsf, which is constructed from it; members are initialised in the order of
  // their declaration.
  fake::FakeServer nsfServer;
  fake::FakeNSFAwards nsf{nsfServer};
};

// Builds an award under the field names the award service uses. The id, the recipient, its place
// and the investigator vary, while the title, dates and amount are the same throughout. Awards
// therefore cannot be told apart by title, and the credit has to follow from the recipient and the
// investigator.
fake::NSFAward nsfAward(std::string id, const NamedInstitution& at, std::string pi) {
  return {
      {"id", std::move(id)},       {"title", "Coastal sensing"},   {"awardeeName", at.recipient},
      {"awardeeCity", at.city},    {"awardeeStateCode", at.state}, {"pdPIName", std::move(pi)},
      {"startDate", "09/01/2021"}, {"expDate", "08/31/2027"},      {"estimatedTotalAmt", "300000"}};
}

TEST_F(InstitutionCreditNSFRoute, EveryInstitutionGetsItsAwardsAndTheLossesShow) {
  {
    // The inner block gives up the lock before the refresh starts, since the job works on the same
    // state.
    std::unique_lock lock(app->mu);
    for (const NamedInstitution& i : kAwardees) addInstitution(app->state, i, personAt(i));
  }
  // The table's 23 entries get the ids 1 to 23, so the extra award's 999 cannot collide with them.
  int n = 0;
  for (const NamedInstitution& i : kAwardees)
    nsf.addAward(nsfAward(std::to_string(++n), i, personAt(i)));
  // The system's short name finds a sister campus too, which nobody may take.
  nsf.addAward(nsfAward("999",
                        {"utc", "", "University of Tennessee Chattanooga", "CHATTANOOGA", "TN"},
                        personAt(kAwardees[4])));

  Reply started = call("POST", "/api/refresh-funded-project-source", R"({"source":"nsf-awards"})");
  ASSERT_EQ(started.status, 200) << started.body;
  // The 200 above only says that the job has started. The state and the log can be judged once its
  // thread has ended.
  ASSERT_TRUE(waitForJobThreads(60s));

  const State s = read([](const State& state) { return state; });
  for (const NamedInstitution& i : kAwardees) {
    const std::string person = std::string(i.id) + "-p";
    // Requires the right institution and exactly one linked person, the expected one. The count
    // must be 1, so a missing award and one stored twice both fail.
    const auto linked = std::ranges::count_if(s.FundedProjects, [&](const FundedProject& p) {
      return p.InstitutionID == i.id && p.Faculty.size() == 1 && p.Faculty[0].FacultyID == person;
    });
    EXPECT_EQ(linked, 1) << i.recipient << " in " << i.city << " / " << i.roster;
  }
  // 24 awards were offered and 23 are stored. The one for Chattanooga names the Tennessee person
  // as its investigator, so a matching name does not make up for a recipient that is another
  // campus.
  EXPECT_EQ(s.FundedProjects.size(), std::size(kAwardees));
  const FundedProjectSourceHealth health = card("nsf-awards");
  EXPECT_NE(health.Message.find(" · 1 recipient-history awards left uncredited (recipients named "
                                "in orvanta.log)"),
            std::string::npos)
      << health.Message;
  // Closed before reading, so that the complete log is in the file. TearDown closes it once more.
  logging::closeFile();
  const std::string log = test_support::readFile(dir / "orvanta.log");
  EXPECT_NE(log.find("NSF recipient history of \"University of Tennessee\": 1 award(s) to "
                     "\"University of Tennessee Chattanooga\" (CHATTANOOGA, TN) left uncredited"),
            std::string::npos)
      << log;
}

// Papers lost before: a medical school in another city of its state, a
// system's short name with the flagship's city, schools named before their
// university, a flagship named by its system's short name, and short names
// inside affiliations. Then affiliations that name another institution
// around the roster's name.
constexpr NamedInstitution kAffiliations[] = {
    {"psu", "Pennsylvania State University", "Penn State College of Medicine, Hershey, PA 17033"},
    {"iu", "Indiana University", "Indiana University School of Medicine, Indianapolis, IN, USA"},
    {"uiuc", "University of Illinois Urbana-Champaign", "University of Illinois, Urbana, IL 61801"},
    {"ucla", "University of California, Los Angeles",
     "David Geffen School of Medicine at UCLA, Los Angeles, CA, USA"},
    {"cornell", "Cornell University", "Weill Cornell Medicine, New York, NY, USA"},
    {"harvard", "Harvard University", "Harvard T.H. Chan School of Public Health, Boston, MA"},
    {"utk", "University of Tennessee",
     "Department of Physics, University of Tennessee Knoxville, Knoxville, TN 37996"},
    {"unl", "University of Nebraska", "Department of Chemistry, University of Nebraska–Lincoln"},
    {"mit", "Massachusetts Institute of Technology", "Department of Physics, MIT, Cambridge, MA"},
    {"caltech", "California Institute of Technology",
     "Division of Geological and Planetary Sciences, Caltech, Pasadena, CA"},
    {"nyu", "New York University", "NYU Grossman School of Medicine, New York, NY"},
    {"umd", "University of Maryland", "Department of Physics, UMD, College Park, MD 20742"},
    {"washu", "Washington University in St. Louis", "Department of Physics, WashU, St. Louis, MO"},
    {"ncsu", "North Carolina State University", "Department of Chemistry, NC State, Raleigh, NC"},
    {"uwmadison", "University of Wisconsin-Madison",
     "Department of Bacteriology, UW-Madison, Madison, WI"},
    {"cub", "University of Colorado Boulder", "JILA, CU Boulder, Boulder, CO 80309"},
};
// Except for Lewis, the affiliation contains the roster's full name, so a plain text search would
// credit the wrong institution. Words before the name change it in "Texas Southern University",
// and words after it in "University of Houston-Clear Lake". Lewis shares no more than its first
// word, with a school belonging to another university.
constexpr NamedInstitution kOtherInstitutions[] = {
    {"southern", "Southern University", "Department of Chemistry Texas Southern University"},
    {"usc", "University of South Carolina", "Medical University of South Carolina"},
    {"upenn", "University of Pennsylvania", "Indiana University of Pennsylvania"},
    {"american", "American University", "American University of Beirut"},
    {"wesleyan", "Wesleyan University", "Ohio Wesleyan University"},
    {"trinity", "Trinity College", "Trinity College Dublin"},
    {"tamu", "Texas A&M University", "West Texas A&M University"},
    {"uh", "University of Houston", "University of Houston-Clear Lake"},
    {"lewis", "Lewis University", "Lewis Katz School of Medicine, Temple University"},
};

// Builds a paper with one author and one affiliation. The DOI and title carry the number i, so
// several papers by one person stay distinct and can be counted.
crWork paperBy(const std::string& person, const char* affiliation, int i) {
  crWork w{.DOI = "10.5/" + person + std::to_string(i), .Published = {2025}};
  w.Title.push_back("Beam study " + std::to_string(i));
  // Takes what follows the first space as the family name: "Quinn mitson" gives "mitson". Since
  // the stem is part of it, an author's name fits one person in the roster.
  crAuthor a{.Given = "Quinn", .Family = person.substr(person.find(' ') + 1)};
  a.Affiliation.push_back(crAffiliation{.Name = affiliation});
  w.Author.push_back(std::move(a));
  return w;
}

class InstitutionCreditScholarlyRoute : public test_support::ScholarlyWorld {
 protected:
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp, so the base class has to be set up by hand,
    // and first, because the lines below use what it provides.
    ScholarlyWorld::SetUp();
    // Reports the internet as reachable without trying it, so the refresh does not depend on the
    // machine's network.
    app.internetProbe = [](const Context&) { return ProbeVerdict{true, ""}; };
    registerRoutes(app, router, [] {});
    crossref.answerEveryAffiliationQuery();
  }
  Router router;
};

TEST_F(InstitutionCreditScholarlyRoute, PapersGoToTheInstitutionTheirAffiliationNames) {
  // Both tables go into one roster and one refresh, so the 16 institutions to be credited and the
  // 9 to be left alone are judged under the same conditions. Their stems do not overlap.
  std::vector<NamedInstitution> all(std::begin(kAffiliations), std::end(kAffiliations));
  all.insert(all.end(), std::begin(kOtherInstitutions), std::end(kOtherInstitutions));
  for (const NamedInstitution& i : all) {
    edit([&](State& s) { addInstitution(s, i, personAt(i)); });
    // Three papers for each of the 25 people, identical in affiliation, so a person's count should
    // come out as either 3 or 0.
    for (int n = 0; n < 3; ++n) crossref.addWork(paperBy(personAt(i), i.recipient, n));
  }
  Reply started = test_support::callRoute(router, "POST", "/api/refresh-expertise",
                                          R"({"provider":"crossref","force":true})");
  ASSERT_EQ(started.status, 200) << started.body;
  // The route answers while the job is still going on; reading the state earlier could show
  // profiles not yet updated.
  waitForJobEnd();

  const State s = state();
  for (const NamedInstitution& i : kAffiliations) {
    const ExpertiseProfile& profile = personIn(s, std::string(i.id) + "-p").Expertise;
    // The status shows that a match was found, and the count below shows that none of the three
    // papers was dropped on the way.
    EXPECT_EQ(profile.CrossrefValidationStatus, "MATCHED") << i.recipient << " / " << i.roster;
    EXPECT_EQ(profile.PublicationCount, 3) << i.recipient << " / " << i.roster;
  }
  for (const NamedInstitution& i : kOtherInstitutions) {
    const ExpertiseProfile& profile = personIn(s, std::string(i.id) + "-p").Expertise;
    // The author's name fits this person exactly, as in the loop above, so the affiliation alone
    // accounts for the opposite result.
    EXPECT_EQ(profile.CrossrefValidationStatus, "NO MATCH") << i.recipient << " / " << i.roster;
    EXPECT_EQ(profile.PublicationCount, 0) << i.recipient << " / " << i.roster;
  }
}

}  // namespace
}  // namespace orvanta
