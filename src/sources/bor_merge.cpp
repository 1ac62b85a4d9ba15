// The Board's published schedule of calls, and how live records fold into it.

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/dates.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "sources/bor_sources.hpp"

namespace orvanta {
namespace {

// Link for annual rows without a document of their own. applyCatalogueLinks may later put the
// programme's RFP in its place.
constexpr std::string_view kSchedulePath = "/wp-content/uploads/2026/06/SCHEDULE-OF-DATES-FY27.pdf";
constexpr std::string_view kNoticeOfIntent = "Mandatory Notice of Intent";

// One row of the annual schedule; amounts in whole dollars, 0 when not stated.
struct BorCall {
  // Rows are filled by position and these fields share one type, so two swapped values would still
  // compile. Dates are YYYY-MM-DD text, and an empty prelim means the call has no preliminary
  // step. The views point at string literals, which last as long as the program.
  std::string_view title, number, deadline, prelim, prelimType, synopsis, path;
  std::int64_t ceiling = 0;
  // Money for the whole programme, whereas ceiling becomes the record's AwardCeiling. RCS has
  // 200'000 as its ceiling and 1'500'000 as its funding.
  std::int64_t funding = 0;
};

// One row of the supplemental schedule.
struct SupplementalCall {
  std::string_view title, deadline, synopsis, path;
  std::int64_t ceiling = 0;
  // When true, the deadline closes an open period, and supplementalRecord also makes it the next
  // action.
  bool rolling = false;
};

// Each title must satisfy its rule in keyRules, or a live section with other wording would be
// listed beside the row instead of folding into it. Row order does not set the final order, as
// sortBOROpportunities runs after the merge.
const std::vector<BorCall>& annualCalls() {
  static const std::vector<BorCall> calls = {
      {"Research Competitiveness Subprogram (RCS) \u2014 FY 2026\u201327", "2026-08", "2026-11-06",
       "2026-09-11", kNoticeOfIntent,
       "Belvarnia Board of Regents Support Fund research competition. FY27 eligible disciplines "
       "include Agricultural Sciences, Engineering A (Chemical, Civil, Electrical), Mathematics, "
       "Physics & Astronomy, Social Sciences, Biological Sciences, Computer/Information "
       "Sciences, and Earth & Environmental Sciences.",
       "/wp-content/uploads/2026/06/RCS-RFP-FY27.pdf", 200'000, 1'500'000},
      {"Industrial Ties Research Subprogram (ITRS) + Proof-of-Concept/Prototyping \u2014 FY "
       "2026\u201327",
       "", "2026-10-30", "2026-09-11", kNoticeOfIntent,
       "Belvarnia Board of Regents Support Fund industrial ties research competition, including "
       "Proof-of-Concept/Prototyping. Consult the official RFP for FY27 target areas.",
       kSchedulePath, 0, 800'000},
      {"Departmental Enhancement \u2014 FY 2026\u201327", "", "2026-10-23", "", "",
       "Belvarnia Board of Regents Departmental Enhancement competition. FY27 includes "
       "Engineering B (Industrial, Materials, Mechanical) and other rotating disciplines; "
       "multidisciplinary proposals must be rooted in at least one eligible discipline.",
       kSchedulePath, 0, 12'358'375},
      {"BoR/SREB Doctoral Student Support Initiative \u2014 FY 2026\u201327", "", "2026-11-04", "",
       "",
       "Belvarnia Board of Regents doctoral student support competition. All disciplines are "
       "eligible; the program requires institutional student-support matching.",
       "/wp-content/uploads/2026/06/SREB-RFP-2027.pdf", 0, 0},
      {"Awards to Belvarnia Artists and Scholars (ATBAS) \u2014 FY 2026\u201327", "", "2026-11-20",
       "2026-10-14", kNoticeOfIntent,
       "Belvarnia Board of Regents ATBAS competition for Creative Arts, Humanities, and Social "
       "Sciences disciplines and subdisciplines.",
       kSchedulePath, 50'000, 450'000},
      {"Endowed Chairs for Eminent Scholars \u2014 FY 2026\u201327", "", "2027-02-01", "", "",
       "Belvarnia Board of Regents Support Fund endowment program. All disciplines are eligible.",
       kSchedulePath, 0, 0},
      {"Endowed Superior Graduate Student Scholarships \u2014 FY 2026\u201327", "", "2027-02-01",
       "", "",
       "Belvarnia Board of Regents Support Fund endowment program. All disciplines are eligible, "
       "with preference for degrees targeting Belvarnia workforce needs.",
       kSchedulePath, 0, 0},
      {"Endowed Professorships \u2014 FY 2026\u201327", "", "2027-02-28", "", "",
       "Belvarnia Board of Regents Support Fund non-competitive endowment matching application. "
       "All disciplines are eligible; see the current program policy for submission "
       "requirements.",
       "/downloads_page/rfps-policies-forms/", 0, 0},
      {"Endowed Two-Year Student Workforce Scholarships \u2014 FY 2026\u201327", "", "2027-02-01",
       "", "",
       "Belvarnia Board of Regents Support Fund workforce scholarship program for qualifying "
       "two-year campus programs.",
       kSchedulePath, 0, 0},
  };
  return calls;
}

// Kept apart from the annual rows because the records get their own type text and may be rolling,
// and because the collection message counts the two groups separately.
const std::vector<SupplementalCall>& supplementalCalls() {
  static const std::vector<SupplementalCall> calls = {
      {"Links with Industry, Research Centers and National Laboratories (LINK) \u2014 BV-NEXT",
       "2027-06-30",
       "Belvarnia EPSCoR / BV-NEXT LINK supports Belvarnia science and engineering faculty, "
       "postdoctoral researchers, and students in research and training visits with industry, "
       "research centers, and national laboratories. The 2026-27 RFP has an open deadline "
       "through June 30, 2027, contingent on availability of funds.",
       "/wp-content/uploads/2026/08/LINK-2026-RFP-1.pdf", 18'000, true},
      {"Core User Facilities (CUF) \u2014 BV-NEXT", "2027-06-30",
       "Belvarnia EPSCoR / BV-NEXT Core User Facilities supports use of Belvarnia shared "
       "research facilities, including eligible instrument-use fees and limited travel. The "
       "2026-27 RFP has an open deadline through June 30, 2027, contingent on availability of "
       "funds.",
       "/wp-content/uploads/2026/08/2026-27-CUF-RFP.pdf", 2'000, true},
  };
  return calls;
}

// A built-in call stays listed until the end of the day after its deadline.
bool stillListed(std::string_view deadline, TimePoint now) {
  // A deadline that parseISODate cannot read drops the call without a message, so a typing slip in
  // a table row makes that row vanish. A deadline equal to the cutoff still counts as listed.
  auto d = parseISODate(deadline);
  return d && localMidnight(*d) >= borDateCutoff(now);
}

// Turns a row into a record. The preliminary step is set last because it overwrites the next
// action: RCS is due on 2026-11-06, but its next action becomes the notice of intent on
// 2026-09-11, and the list sorts by that date.
Opportunity annualRecord(const BorCall& call, const SourceHealth& source) {
  Opportunity o = makeDirectOpportunity(
      source, call.title, serviceURL(Service::BorBoard, call.path), call.synopsis, call.deadline);
  o.Number = call.number;
  o.AwardCeiling = call.ceiling;
  o.ProgramFunding = call.funding;
  if (!call.prelim.empty()) setBORPreliminaryStep(o, call.prelim, call.prelimType);
  return o;
}

Opportunity supplementalRecord(const SupplementalCall& call, const SourceHealth& source) {
  Opportunity o = makeDirectOpportunity(
      source, call.title, serviceURL(Service::BorBoard, call.path), call.synopsis, call.deadline);
  o.OpportunityType = "Belvarnia Board of Regents / BV EPSCoR funding call";
  o.AwardCeiling = call.ceiling;
  o.Rolling = call.rolling;
  // LINK, for example, gets the next action date 2027-06-30 with the label "Open deadline".
  // Without rolling, the next action stays as makeDirectOpportunity left it.
  if (call.rolling) {
    o.NextActionDate = call.deadline;
    o.NextActionLabel = "Open deadline";
  }
  return o;
}

// Zero stands for "not stated", so only a gap is filled and a stated amount is never replaced. A
// kept ceiling of 200'000 survives a live 250'000, while a kept 0 takes it.
void fillAmount(std::int64_t& kept, std::int64_t incoming) {
  if (kept == 0) kept = incoming;
}

// Kept references, then the incoming ones, one per source and URL. The URL
// is compared exactly: document addresses that differ only in case or
// punctuation are different documents.
void uniteReferences(Opportunity& kept, const Opportunity& incoming) {
  List<SourceRef> refs = List<SourceRef>::emptyValue();
  // Holds the normalised source name and the exact URL, joined by a bar. Source names that norm
  // makes equal therefore count as one, while their URLs must match byte for byte.
  std::unordered_set<std::string> seen;
  auto take = [&](const List<SourceRef>& list) {
    for (const auto& ref : list) {
      const std::string source = norm(ref.Source);
      // A reference with neither a source name nor a URL identifies nothing and is dropped.
      if (source.empty() && ref.URL.empty()) continue;
      // insert reports true only for a new pair, so the first reference wins. Kept references are
      // taken first and so keep their other fields when the incoming record repeats them.
      if (seen.insert(source + "|" + ref.URL).second) refs.push_back(ref);
    }
  };
  take(kept.SourceRefs);
  take(incoming.SourceRefs);
  kept.SourceRefs = std::move(refs);
}

// A live record brings the current wording, link and dates; the kept record
// keeps its identity (id, title, number, sponsor, status, type).
void takeLiveFields(Opportunity& kept, const Opportunity& live) {
  if (!isBlank(live.URL)) kept.URL = live.URL;
  if (!isBlank(live.Synopsis)) kept.Synopsis = live.Synopsis;
  if (!live.FullDeadline.empty()) kept.FullDeadline = live.FullDeadline;
  // A live preliminary date replaces the whole step, next action included. Without one, the live
  // next action is taken only if the kept record has no preliminary step. Otherwise a section that
  // gives just the full deadline could push aside the notice of intent that comes first.
  if (!live.PreliminaryDeadline.empty()) {
    setBORPreliminaryStep(kept, live.PreliminaryDeadline, live.PreliminaryType);
  } else if (!live.NextActionDate.empty() && !kept.PreliminaryRequired &&
             kept.PreliminaryDeadline.empty()) {
    kept.NextActionDate = live.NextActionDate;
    kept.NextActionLabel = live.NextActionLabel;
  }
  // Copied even when false, unlike the fields above, so the live page decides whether the call is
  // rolling.
  kept.Rolling = live.Rolling;
}

// Folds one record into another of the same programme. When the incoming record is not live, it
// only fills missing amounts and adds references, leaving wording, link and dates as they are.
void fold(Opportunity& kept, const Opportunity& incoming, bool incomingIsLive) {
  if (incomingIsLive) takeLiveFields(kept, incoming);
  fillAmount(kept.AwardFloor, incoming.AwardFloor);
  fillAmount(kept.AwardCeiling, incoming.AwardCeiling);
  fillAmount(kept.ProgramFunding, incoming.ProgramFunding);
  uniteReferences(kept, incoming);
}

// Prefers the next action, so a call is placed by the step due first. The result views into the
// record and is valid only while that record is unchanged.
std::string_view sortDate(const Opportunity& o) {
  return o.NextActionDate.empty() ? std::string_view(o.FullDeadline)
                                  : std::string_view(o.NextActionDate);
}

}  // namespace

// Writes the step and the next action together so that the two agree. It does not check the date:
// callers make sure it is not empty, since an empty one would still mark a preliminary step as
// required and clear the next action.
void setBORPreliminaryStep(Opportunity& o, std::string_view date, std::string_view type) {
  o.PreliminaryRequired = true;
  o.PreliminaryDeadline = date;
  o.PreliminaryType = type;
  o.NextActionDate = date;
  o.NextActionLabel = type;
}

// Rows are filtered against now on each call, so the result shrinks as deadlines pass and may be
// empty. Source is passed through to makeDirectOpportunity for every record.
std::vector<Opportunity> borFY27StructuredCalls(TimePoint now, const SourceHealth& source) {
  std::vector<Opportunity> records;
  for (const auto& call : annualCalls()) {
    if (stillListed(call.deadline, now)) records.push_back(annualRecord(call, source));
  }
  return records;
}

std::vector<Opportunity> borKnownCurrentSupplementalCalls(TimePoint now,
                                                          const SourceHealth& source) {
  std::vector<Opportunity> records;
  for (const auto& call : supplementalCalls()) {
    if (stillListed(call.deadline, now)) records.push_back(supplementalRecord(call, source));
  }
  return records;
}

// Built-in records go in first, so they become the kept side and supply identity, while live
// records update them. Swapping the two loops would let page headings replace the schedule's
// titles. Live records that share a key fold into one another too, the later one winning on
// wording and dates.
std::vector<Opportunity> mergeBOROpportunities(const std::vector<Opportunity>& builtIn,
                                               const std::vector<Opportunity>& live) {
  std::vector<Opportunity> merged;
  // Maps a programme key to a position in merged. Positions stay valid when push_back moves the
  // records; pointers would not.
  std::unordered_map<std::string, std::size_t> index;
  auto add = [&](const Opportunity& o, bool isLive) {
    // merged.size() is read before the push, so it is the position a new record will take. For a
    // known key, try_emplace changes nothing and returns the old position. With all 11 built-in
    // calls listed, a live "Research Competitiveness" section finds position 0 and folds, and an
    // unknown title is added at 11.
    auto [it, added] = index.try_emplace(borProgramKeyOrTitle(o.Title), merged.size());
    if (added) {
      merged.push_back(o);
    } else {
      fold(merged[it->second], o, isLive);
    }
  };
  for (const auto& o : builtIn) add(o, false);
  for (const auto& o : live) add(o, true);
  return merged;
}

// Orders by date and then title; the stable sort leaves full ties in merge order. Dates compare as
// text, which matches calendar order for YYYY-MM-DD.
void sortBOROpportunities(std::vector<Opportunity>& records) {
  std::stable_sort(records.begin(), records.end(), [](const Opportunity& a, const Opportunity& b) {
    std::string_view da = sortDate(a), db = sortDate(b);
    // Reached with exactly one date missing, this puts the dated record first: a precedes b when b
    // is the empty one. Undated records thus gather at the end.
    if (da.empty() != db.empty()) return db.empty();
    if (da != db) return da < db;
    return a.Title < b.Title;
  });
}

}  // namespace orvanta
