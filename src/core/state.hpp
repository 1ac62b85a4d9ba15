/*
 * Holds the program's data as plain structs and pairs each with a jsonFields table that tells the
 * codec which JSON name belongs to which member. The tables serve reading and writing alike, so a
 * new member needs its table entry too, or its value is lost between runs. Records refer to one
 * another by id strings, not pointers, which is why the load-time merge has to repoint colleges
 * when two institutions become one. A save encodes the State under the read lock of App::mu, so
 * code that changes it has to hold the write lock.
 */
#pragma once

// State: everything the program knows, written whole to state.json and sent
// to the page in the state reply.

#include <cstdint>
#include <string>
#include <tuple>

#include "funding/funding_records.hpp"
#include "json/field_table.hpp"
#include "json/nullable.hpp"
#include "matching/matching_records.hpp"
#include "refresh/opportunity_records.hpp"
#include "reports/report_records.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

// The health row of one opportunity source.
struct SourceHealth {
  // The key by which mergeBuiltIns finds default sources that are not stored yet. A row whose ID
  // is already stored keeps its own values, counts and times included.
  std::string ID{};
  std::string Name{};
  std::string Class{};
  std::string URL{};
  std::string Method{};
  std::string Status{};
  std::string Message{};
  std::int64_t Count = 0;
  std::int64_t New = 0;
  std::int64_t Changed = 0;
  std::string LastChecked{};
  std::string LastSuccess{};
  bool NeedsRetry = false;
  std::int64_t ConsecutiveFailures = 0;
  // The service origin the built-in URL was made from (the real service's or
  // a setting's).
  std::string BuiltFrom{};
};

// Found through the json::Tag argument, so it has to stay in the namespace of SourceHealth.
inline constexpr auto jsonFields(json::Tag<SourceHealth>) {
  using R = SourceHealth;
  using json::field, json::kOmitEmpty;
  // Entries without kOmitEmpty are written even when empty: a row never checked still carries a
  // count of 0 and an empty lastChecked, while lastSuccess, needsRetry, consecutiveFailures and
  // builtFrom are left out. A reader of the JSON must take their absence as empty, false or 0.
  return std::tuple{
      field("id", &R::ID),
      field("name", &R::Name),
      field("class", &R::Class),
      field("url", &R::URL),
      field("method", &R::Method),
      field("status", &R::Status),
      field("message", &R::Message),
      field("count", &R::Count),
      field("new", &R::New),
      field("changed", &R::Changed),
      field("lastChecked", &R::LastChecked),
      field("lastSuccess", &R::LastSuccess, kOmitEmpty),
      field("needsRetry", &R::NeedsRetry, kOmitEmpty),
      field("consecutiveFailures", &R::ConsecutiveFailures, kOmitEmpty),
      field("builtFrom", &R::BuiltFrom, kOmitEmpty),
  };
}

struct State {
  // Must not be empty in a stored file: readStateFile reports a state without it as unusable. The
  // load-time repair for 2.2.51 also compares it, after trimming.
  std::string Version{};
  // After normalizeInstitutionHierarchy, no two entries share a normalized name, and colleges that
  // pointed to a merged entry hold the id of the one that stayed.
  List<Institution> Institutions{};
  List<College> Colleges{};
  List<Department> Departments{};
  // The type is qualified because the member has the same name: inside the struct, plain Faculty
  // would mean the member.
  List<orvanta::Faculty> Faculty{};
  List<FundedProject> FundedProjects{};
  List<FundedProjectSourceHealth> FundedProjectSources{};
  SPAWorkbookSummary SPAWorkbook{};
  List<std::string> DeletedFundedProjectKeys{};
  List<RejectedFundedProjectMatch> RejectedFundedProjectMatches{};
  List<Opportunity> Opportunities{};
  List<NewsItem> News{};
  // Unlike the hierarchy and the faculty, sources have no list of deletions, so mergeBuiltIns puts
  // back a default source that is missing here.
  List<SourceHealth> Sources{};
  orvanta::NSFCoverage NSFCoverage{};
  List<ReportEntry> Reports{};
  std::string LastOpportunityRefresh{};
  std::string LastOpportunityCompleteRefresh{};
  std::string OpportunityRefreshStatus{};
  std::string OpportunityRefreshMessage{};
  List<std::string> OpportunityRefreshFailedSources{};
  std::string LastFundedProjectRefresh{};
  std::string LastFundedProjectCompleteRefresh{};
  std::string FundedProjectRefreshStatus{};
  std::string FundedProjectRefreshMessage{};
  List<std::string> FundedProjectRefreshFailedSources{};
  std::string LastFacultyRefresh{};
  std::string LastExpertiseRefresh{};
  std::string ExpertiseRefreshStatus{};
  // The wording matters: repairV2251ScholarlyReadiness searches this text to recognise the state
  // it corrects, then rewrites parts of it.
  std::string ExpertiseRefreshMessage{};
  List<std::string> ExpertiseRefreshFailedTasks{};
  List<std::string> ExpertiseRefreshNoMatchTasks{};
  // Cleared at load by repairV2251ScholarlyReadiness when the stored refresh had in fact completed
  // with provider issues only.
  bool FacultyVerificationNeedsScholarlyRefresh = false;
  std::string LastNewsRefresh{};
  // Which signal producers could not be read in the last refresh and kept
  // their prior items; empty when every producer was read.
  std::string NewsRefreshMessage{};
  std::string LastScoringRun{};
  std::string ScoringModel{};
  std::string ExpertiseModel{};
  bool BackgroundEnabled = false;
  // While this is false, a browser-closing request is answered but not remembered. Turning it off
  // also clears a close request already recorded.
  bool StopWithBrowser = false;
  // Identity keys as facultyIdentityKey makes them, not Faculty IDs. They keep mergeSeedFaculty
  // from adding a deleted packaged person again.
  List<std::string> DeletedFacultyKeys{};
  // A deleted built-in record must leave its id in one of these three lists, or the next merge
  // appends it again. An id also holds back the built-ins one level below: a listed institution
  // its colleges, a listed college its departments.
  List<std::string> DeletedInstitutionIDs{};
  List<std::string> DeletedCollegeIDs{};
  List<std::string> DeletedDepartmentIDs{};
  std::string MatchingStatus{};
  std::string MatchingPopulationHash{};
  bool MatchingPending = false;
  std::string MatchingPendingReason{};
  std::string MatchingPendingAt{};
  orvanta::MatchingBaseline MatchingBaseline{};
  std::string UpdateNotice{};
  bool MajorUpdate = false;
  // The settings route accepts 40 to 80 only, so the initial 0 cannot be a choice made there.
  // Being empty, 0 is also left out of the JSON.
  std::int64_t StrongMatchThreshold = 0;
};

inline constexpr auto jsonFields(json::Tag<State>) {
  using R = State;
  using json::field, json::kOmitEmpty;
  // The strings are the stored format: changing one cuts the member off from the value in existing
  // files. They do not follow from the member names by one rule, as DeletedInstitutionIDs with
  // "deletedInstitutionIds" shows, so copy them exactly.
  return std::tuple{
      field("version", &R::Version),
      field("institutions", &R::Institutions),
      field("colleges", &R::Colleges),
      field("departments", &R::Departments),
      field("faculty", &R::Faculty),
      field("fundedProjects", &R::FundedProjects),
      field("fundedProjectSources", &R::FundedProjectSources),
      field("spaWorkbook", &R::SPAWorkbook),
      field("deletedFundedProjectKeys", &R::DeletedFundedProjectKeys, kOmitEmpty),
      field("rejectedFundedProjectMatches", &R::RejectedFundedProjectMatches, kOmitEmpty),
      field("opportunities", &R::Opportunities),
      field("news", &R::News),
      field("sources", &R::Sources),
      field("nsfCoverage", &R::NSFCoverage),
      field("reports", &R::Reports),
      field("lastOpportunityRefresh", &R::LastOpportunityRefresh, kOmitEmpty),
      field("lastOpportunityCompleteRefresh", &R::LastOpportunityCompleteRefresh, kOmitEmpty),
      field("opportunityRefreshStatus", &R::OpportunityRefreshStatus, kOmitEmpty),
      field("opportunityRefreshMessage", &R::OpportunityRefreshMessage, kOmitEmpty),
      field("opportunityRefreshFailedSources", &R::OpportunityRefreshFailedSources, kOmitEmpty),
      field("lastFundedProjectRefresh", &R::LastFundedProjectRefresh, kOmitEmpty),
      field("lastFundedProjectCompleteRefresh", &R::LastFundedProjectCompleteRefresh, kOmitEmpty),
      field("fundedProjectRefreshStatus", &R::FundedProjectRefreshStatus, kOmitEmpty),
      field("fundedProjectRefreshMessage", &R::FundedProjectRefreshMessage, kOmitEmpty),
      field("fundedProjectRefreshFailedSources", &R::FundedProjectRefreshFailedSources, kOmitEmpty),
      field("lastFacultyRefresh", &R::LastFacultyRefresh, kOmitEmpty),
      field("lastExpertiseRefresh", &R::LastExpertiseRefresh, kOmitEmpty),
      field("expertiseRefreshStatus", &R::ExpertiseRefreshStatus, kOmitEmpty),
      field("expertiseRefreshMessage", &R::ExpertiseRefreshMessage, kOmitEmpty),
      field("expertiseRefreshFailedTasks", &R::ExpertiseRefreshFailedTasks, kOmitEmpty),
      field("expertiseRefreshNoMatchTasks", &R::ExpertiseRefreshNoMatchTasks, kOmitEmpty),
      field("facultyVerificationNeedsScholarlyRefresh",
            &R::FacultyVerificationNeedsScholarlyRefresh, kOmitEmpty),
      field("lastNewsRefresh", &R::LastNewsRefresh, kOmitEmpty),
      field("newsRefreshMessage", &R::NewsRefreshMessage, kOmitEmpty),
      field("lastScoringRun", &R::LastScoringRun, kOmitEmpty),
      field("scoringModel", &R::ScoringModel, kOmitEmpty),
      field("expertiseModel", &R::ExpertiseModel, kOmitEmpty),
      field("backgroundEnabled", &R::BackgroundEnabled),
      field("stopWithBrowser", &R::StopWithBrowser),
      field("deletedFacultyKeys", &R::DeletedFacultyKeys, kOmitEmpty),
      field("deletedInstitutionIds", &R::DeletedInstitutionIDs, kOmitEmpty),
      field("deletedCollegeIds", &R::DeletedCollegeIDs, kOmitEmpty),
      field("deletedDepartmentIds", &R::DeletedDepartmentIDs, kOmitEmpty),
      field("matchingStatus", &R::MatchingStatus, kOmitEmpty),
      field("matchingPopulationHash", &R::MatchingPopulationHash, kOmitEmpty),
      field("matchingPending", &R::MatchingPending, kOmitEmpty),
      field("matchingPendingReason", &R::MatchingPendingReason, kOmitEmpty),
      field("matchingPendingAt", &R::MatchingPendingAt, kOmitEmpty),
      // Marked "left out when empty" in the format, but a nested record is
      // always written.
      field("matchingBaseline", &R::MatchingBaseline, kOmitEmpty),
      field("updateNotice", &R::UpdateNotice, kOmitEmpty),
      field("majorUpdate", &R::MajorUpdate, kOmitEmpty),
      field("strongMatchThreshold", &R::StrongMatchThreshold, kOmitEmpty),
  };
}

}  // namespace orvanta
