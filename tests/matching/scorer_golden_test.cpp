// A small population scored end to end: six people, five opportunities and
// six ledger records give matches, past recipients and teams that are
// compared as exact JSON with tests/matching/golden/scorer_golden.json.
// ORVANTA_WRITE_GOLDEN=1 rewrites the file; read the difference before
// keeping it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "json/encode.hpp"
#include "json/indent.hpp"
#include "matching/award_evidence.hpp"
#include "matching/evidence_scorer.hpp"
#include "matching/team_builder.hpp"

namespace orvanta {
namespace {

// Passed to each EvidenceItem, so the year used in scoring comes from this constant and the
// expected file does not drift with the calendar.
constexpr std::int64_t kYear = 2026;
// Serves twice and must be the same both times: as the cut handed to the scorer and as the filter
// on its results. The bound is inclusive, so a score of exactly 22 is kept.
constexpr int kCut = 22;

PublicationEvidence pub(std::string title, std::int64_t year, std::string abstract) {
  // Members are initialised in the order written, so the id copies the title before the next
  // member moves it away. The title "Sparse coding" gives the id "W-Sparse coding", so titles
  // within one person's record have to differ for the ids to differ.
  return {
      .ID = "W-" + title, .Title = std::move(title), .Year = year, .Abstract = std::move(abstract)};
}

// The field and source are the same for all topics here, so topics differ only by id, name and
// weight. The id may be empty, which one record below makes use of.
ExpertiseTopic topic(std::string id, std::string name, double weight) {
  return {.ID = std::move(id),
          .Name = std::move(name),
          .Field = "Engineering",
          .Weight = weight,
          .Source = "openalex"};
}

// Fills only the identity and the declared research text. Expertise keeps its defaults, so
// whatever a record does not set afterwards (status, author id, confidence) is scored as unset.
Faculty person(std::string id, std::string name, std::string department, std::string research) {
  return Faculty{.ID = std::move(id),
                 .CollegeID = "qru-eng",
                 .DepartmentID = std::move(department),
                 .Name = std::move(name),
                 .Research = std::move(research),
                 .Enabled = true};
}

// Six publications, three topics, verified with an author id.
Faculty richRecord() {
  Faculty p = person("fac-rich", "Ada Rich", "dept-mech", "adaptive control of robot swarms");
  ExpertiseProfile& e = p.Expertise;
  e.Status = "VERIFIED";
  e.OpenAlexAuthorID = "A100";
  e.EvidenceConfidence = 88;
  // The years run from 2010 to 2024, with one left at 0, so the expected file also pins how a
  // publication with year 0 is treated. The thin plates entry shares no subject with the others or
  // with the calls below.
  e.Publications = {
      pub("Adaptive control of robot swarms", 2024,
          "adaptive control laws for robot swarms with learning-based coordination"),
      pub("Learning-based swarm coordination", 2022,
          "learning-based coordination of autonomous robot teams and swarm robotics"),
      pub("Robust multi-agent consensus", 2019, "consensus of multi-agent systems under delays"),
      pub("Swarm robotics in the field", 2015, "field trials of swarm robotics for inspection"),
      pub("Notes on adaptive control", 0, "adaptive control of nonlinear plants"),
      pub("Vibration of thin plates", 2010, "vibration of thin plates under thermal load"),
  };
  // "T-swarm" appears again in the record of Eve Other with weight 0.5, so two people hold the
  // same topic at different strengths.
  e.Topics = {topic("T-swarm", "Swarm Robotics", 0.9), topic("T-adaptive", "Adaptive Control", 0.7),
              topic("T-mas", "Multi-Agent Systems", 0.4)};
  return p;
}

// Four publications and three topics, partly verified, no stored confidence.
Faculty midRecord() {
  Faculty p =
      person("fac-mid", "Ben Mid", "dept-ece", "wireless sensor networks for flood monitoring");
  ExpertiseProfile& e = p.Expertise;
  // No author id is set here either, so no coauthor list can point at this person.
  e.Status = "PARTIAL";
  e.Publications = {
      pub("Wireless flood sensing networks", 2023,
          "wireless sensor networks for coastal flood monitoring in river towns"),
      pub("Low-power sensor nodes", 2021, "low-power wireless sensor nodes for monitoring"),
      pub("Flood early warning", 2018, "flood early warning from sensor networks and resilience"),
      pub("Antenna design", 2012, "antenna design for compact radios"),
  };
  // "T-flood" is also held by Dev Banks, at 0.4 instead of 0.6.
  e.Topics = {topic("T-wsn", "Wireless Sensor Networks", 0.8),
              topic("T-flood", "Flood Monitoring", 0.6), topic("T-antenna", "Antennas", 0.3)};
  return p;
}

// One publication and one topic: scored as a cold start.
Faculty coldRecord() {
  Faculty p = person("fac-cold", "Cal Cold", "dept-civil",
                     "coastal flood resilience and infrastructure of river towns");
  // The status stays unset while a low confidence is stored, the reverse of the record above,
  // which has a status and no confidence.
  p.Expertise.EvidenceConfidence = 15;
  p.Expertise.Publications = {
      pub("River town levees", 2020, "levees and flood resilience of river towns")};
  p.Expertise.Topics = {topic("T-levee", "Levee Engineering", 0.5)};
  return p;
}

// Two people who published together (each lists the other's author id).
Faculty coauthorA() {
  Faculty p = person("fac-co-a", "Cora Ames", "dept-chem",
                     "battery materials and electrochemical energy storage");
  ExpertiseProfile& e = p.Expertise;
  e.Status = "VERIFIED";
  e.OpenAlexAuthorID = "A400";
  // Must stay equal to the author id in the next record, as that record's list must equal "A400".
  // Changing one id alone turns the mutual link into a one-sided one or removes it.
  e.CoauthorOpenAlexIDs = {"A500"};
  e.EvidenceConfidence = 80;
  // The third publication joins batteries with flood sensing, so this person has some evidence for
  // the flood calls as well as for the battery call.
  e.Publications = {
      pub("Cathode materials for grid batteries", 2025,
          "battery cathode materials for grid-scale energy storage"),
      pub("Electrochemical interfaces", 2020, "electrochemical interfaces in battery storage"),
      pub("Flood sensing with printed batteries", 2017,
          "printed batteries powering flood sensing networks"),
  };
  e.Topics = {topic("T-battery", "Battery Materials", 1.0),
              topic("T-electrochem", "Electrochemistry", 0.6),
              topic("T-storage", "Energy Storage", 0.5)};
  return p;
}

Faculty coauthorB() {
  // Same department as the coauthor, so the pair is linked by department as well as by
  // publications when teams are built.
  Faculty p = person("fac-co-b", "Dev Banks", "dept-chem",
                     "grid integration of energy storage and flood sensing networks");
  ExpertiseProfile& e = p.Expertise;
  e.Status = "VERIFIED";
  e.OpenAlexAuthorID = "A500";
  e.CoauthorOpenAlexIDs = {"A400"};
  e.EvidenceConfidence = 75;
  e.Publications = {
      pub("Grid integration of storage", 2024, "grid integration of battery energy storage"),
      pub("Flood sensing in river towns", 2022,
          "flood sensing networks and resilience of river towns"),
      pub("Storage dispatch", 2016, "dispatch of energy storage in power grids"),
  };
  // A topic without an id is keyed by its lower-cased name.
  e.Topics = {topic("", "Energy Storage", 0.9), topic("T-grid", "Power Grids", 0.7),
              topic("T-flood", "Flood Monitoring", 0.4)};
  return p;
}

// No department id: teams count it once in the search and drop it from the
// record's departments.
Faculty otherRecord() {
  Faculty p = person("fac-other", "Eve Other", "",
                     "machine learning for robot perception and coastal imaging");
  ExpertiseProfile& e = p.Expertise;
  e.Status = "VERIFIED";
  e.OpenAlexAuthorID = "A600";
  e.EvidenceConfidence = 70;
  // The last two publications, on image coding, are older and off the subject of the calls; the
  // first three carry the overlap with swarms and coastal flooding.
  e.Publications = {
      pub("Robot perception with deep learning", 2025,
          "machine learning for robot perception and autonomous swarms"),
      pub("Coastal imaging", 2023, "coastal imaging of flood extent from drones"),
      pub("Swarm mapping", 2021, "mapping with robot swarms and learning-based control"),
      pub("Image compression", 2014, "image compression codecs"),
      pub("Sparse coding", 2013, "sparse coding for images"),
  };
  e.Topics = {topic("T-vision", "Computer Vision", 0.8), topic("T-swarm", "Swarm Robotics", 0.5),
              topic("T-coastal", "Coastal Imaging", 0.4)};
  return p;
}

std::vector<Faculty> people() {
  // The order is part of the expected output: the "scored" array follows it, and it settles ties
  // between matches that are equal in score and confidence.
  return {richRecord(), midRecord(), coldRecord(), coauthorA(), coauthorB(), otherRecord()};
}

FundedProject award(std::string id, std::string title, std::string sponsor, std::string number,
                    std::int64_t amount, std::string source,
                    std::vector<FundedProjectFacultyRole> faculty) {
  // The status is set to Active for each award, so a record that needs another one has to
  // overwrite it after this call. The programme and the attributed amount are left at their
  // defaults.
  return FundedProject{.ID = std::move(id),
                       .Title = std::move(title),
                       .Sponsor = std::move(sponsor),
                       .AwardNumber = std::move(number),
                       .AwardAmount = amount,
                       .Status = "Active",
                       .Source = std::move(source),
                       .Faculty = std::move(faculty)};
}

// Used by both the ledger and the calls, so the sponsor is spelled identically on the two sides.
const char* kNSF = "National Science Foundation";

std::vector<FundedProject> awards() {
  // The NSF's record and the workbook's record of one award.
  FundedProject nsf = award("aw-career-nsf", "CAREER: Learning-Based Control for Robot Swarms",
                            kNSF, "2345678", 550000, "NSF Award Search",
                            {{.FacultyID = "fac-rich", .FacultyName = "Ada Rich", .Role = "PI"}});
  // Set before the copy below, so both records of the award carry the programme. The copy also
  // takes over the number 2345678 and the amount 550000, which is what makes the two recognisable
  // as one award.
  nsf.Program = "CAREER";
  FundedProject workbook = nsf;
  workbook.ID = "aw-career-spa";
  workbook.Source = "QRU SPA Workbook";
  // Only the attributed share differs: 400000 here, beside an unchanged award amount of 550000.
  workbook.AttributedAmount = 400000;
  // The faculty id stays the same while the name is written surname first, so the two records
  // agree on the person by id but not by name.
  workbook.Faculty = {{.FacultyID = "fac-rich", .FacultyName = "Rich, Ada", .Role = "PI"}};
  // A proposal still pending is no evidence.
  FundedProject pending = award("aw-pending", "CAREER: Swarm Sensing Testbeds", kNSF, "", 450000,
                                "QRU SPA Workbook", {{.FacultyID = "fac-mid", .Role = "PI"}});
  // This is the only ledger record naming fac-mid, so that person should end up with no award at
  // all.
  pending.Status = "Pending";
  // Nobody attributed: no one's evidence and no one's recipient entry.
  FundedProject nobody = award("aw-nobody", "CAREER: Robot Swarm Autonomy", kNSF, "2399999", 500000,
                               "NSF Award Search", {});
  FundedProject doe = award("aw-doe", "Electrochemical Interfaces in Grid Battery Storage",
                            "Department of Energy", "DE-SC0012345", 1200000, "DOE Portfolio",
                            {{.FacultyID = "fac-co-a", .FacultyName = "Cora Ames", .Role = "PI"}});
  // Two people share this award in different roles, and they are also the coauthor pair. Its title
  // has "&" where the matching call below writes "and", so the programme name is met in both
  // spellings.
  FundedProject communities =
      award("aw-scc", "Smart & Connected Communities: Flood sensing in river towns", kNSF,
            "2400001", 300000, "NSF Award Search",
            {{.FacultyID = "fac-co-b", .FacultyName = "Dev Banks", .Role = "PI"},
             {.FacultyID = "fac-co-a", .FacultyName = "Cora Ames", .Role = "Co-PI"}});
  return {nsf, workbook, pending, nobody, doe, communities};
}

// A title of 105 bytes whose "é" takes bytes 95 and 96.
std::string longTitle() {
  std::string title =
      "Resilient Coastal Robot Swarms for Flood Sensing, Mapping and Recovery in "
      "River Towns, Phase: ";
  // The two literals above come to 74 + 20 = 94 bytes, so a cut after 95 bytes would fall inside
  // this character and leave half of it in the JSON. Rewording the prefix moves the character and
  // loses that case.
  title += "\xC3\xA9";  // é
  title += "tude 2026";
  return title;
}

std::vector<Opportunity> opportunities() {
  // Two calls start with CAREER but name different sponsors, one names no sponsor, and only the
  // first has a number. The order is also the order of the array in the expected file.
  return {
      Opportunity{.ID = "opp-nsf-career",
                  .Title = "CAREER: Adaptive Control of Robot Swarms",
                  .Sponsor = kNSF,
                  .Number = "NSF 24-567",
                  .Synopsis = "Faculty early career research on adaptive control, swarm robotics "
                              "and learning-based coordination of autonomous robot teams."},
      Opportunity{.ID = "opp-doe-career",
                  .Title = "CAREER: Grid-Scale Battery Storage Materials",
                  .Sponsor = "Department of Energy",
                  .Synopsis = "Early career research on battery materials, electrochemical "
                              "energy storage and grid integration."},
      Opportunity{.ID = "opp-no-sponsor",
                  .Title = "Coastal Flood Sensing Networks",
                  .Synopsis = "Wireless sensor networks for coastal flood monitoring and the "
                              "resilience of river towns."},
      Opportunity{.ID = "opp-long-title",
                  .Title = longTitle(),
                  .Sponsor = kNSF,
                  .Synopsis = "Robot swarms and wireless sensing for coastal flood mapping."},
      Opportunity{.ID = "opp-nsf-scc",
                  .Title = "Smart and Connected Communities: Flood-Resilient River Towns",
                  .Sponsor = kNSF,
                  .Synopsis = "Community research on flood sensing networks and the resilience "
                              "of river towns."},
  };
}

// One opportunity scored as a scoring pass does it: every person with the
// cut 22, the kept matches by score then confidence, then past recipients
// and teams. With cast, the item's cosines come from the context's term index.
std::string scoredOpportunityJSON(const ScoringContext& ctx, Opportunity opp,
                                  const std::vector<Faculty>& population, bool cast) {
  // Has to stay alive as long as the item, which is constructed from the object it points to.
  auto prepared = prepareOpportunity(ctx, opp);
  EvidenceItem item(ctx, opp, *prepared, kYear);
  // Comes before the loop, because the scoring calls there work from the item.
  if (cast) item.castOverPopulation();
  // Both lists are needed: "all" is written out in full, so a person below the cut still shows
  // with a score, while only "kept" reaches the recipients and teams.
  std::vector<FacultyMatch> all, kept;
  for (const Faculty& p : population) all.push_back(scoreFacultyEvidenceItem(item, kCut, p));
  for (const FacultyMatch& m : all) {
    if (m.Score >= kCut) kept.push_back(m);
  }
  // Of two matches scoring 60, the one with confidence 70 comes before the one with 40. Matches
  // equal in both keep the population's order because the sort is stable; an unstable one could
  // make the output vary.
  std::ranges::stable_sort(kept, [](const FacultyMatch& a, const FacultyMatch& b) {
    return a.Score != b.Score ? a.Score > b.Score : a.Confidence > b.Confidence;
  });
  // Set before the recipients are looked up: that call is given no match list, so the kept matches
  // can reach it only through the opportunity. It is a by-value copy, so the caller's stays
  // unchanged.
  opp.Matches = kept;
  const auto recipients = pastRecipientsForOpportunity(&ctx, opp);
  const auto teams = buildTeams(kept, ctx, opp);
  return "{\"id\":" + json::encodeJSON(opp.ID) + ",\"scored\":" + json::encodeJSON(all) +
         ",\"pastRecipients\":" + json::encodeJSON(recipients) +
         ",\"teams\":" + json::encodeJSON(teams) + "}";
}

// The directory is a macro supplied by the build, so the file read and rewritten is the one in the
// source tree.
std::string goldenPath() {
  return std::string(ORVANTA_SOURCE_DIR) + "/tests/matching/golden/scorer_golden.json";
}

// Both ways of computing the cosines must give the file: probing the call per
// pair, and casting the call over the population.
TEST(ScorerGolden, MatchesRecipientsAndTeamsOfASmallPopulation) {
  const std::vector<Faculty> population = people();
  // One context serves both rounds. The awards are attached once it exists and before any scoring,
  // since recipients and award evidence are taken from it.
  auto ctx = buildScoringContext(population);
  attachAwardEvidence(ctx.get(), awards());
  for (bool cast : {false, true}) {
    SCOPED_TRACE(cast ? "cast" : "probed");
    std::string out = "[";
    for (const Opportunity& opp : opportunities()) {
      // A size above 1 means something follows the opening bracket, so the first entry gets no
      // comma.
      if (out.size() > 1) out += ",";
      out += scoredOpportunityJSON(*ctx, opp, population, cast);
    }
    // The closing newline belongs to the exact comparison, so a file saved without it fails.
    out = json::indentJSON(out + "]") + "\n";

    const char* write = std::getenv("ORVANTA_WRITE_GOLDEN");
    // Only the probed round, which runs first, writes. The cast round is then compared with what
    // was just written, so even a rewriting run shows a difference between the two ways.
    if (!cast && write && std::string(write) == "1") {
      // The temporary stream is closed at the end of this statement, before the file is opened
      // again below. A failed write is not reported here; it shows in the read or the comparison.
      std::ofstream(goldenPath(), std::ios::binary) << out;
    }
    std::ifstream in(goldenPath(), std::ios::binary);
    // Ends the whole test when the file cannot be opened, so the cast round is not reached then.
    ASSERT_TRUE(in) << goldenPath();
    std::stringstream want;
    want << in.rdbuf();
    // Compares byte for byte. Binary mode on both streams keeps line ends from being translated.
    EXPECT_EQ(out, want.str());
  }
}

}  // namespace
}  // namespace orvanta
