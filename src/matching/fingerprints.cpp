/*
 * Reduces people, awards, opportunities and news items to stableID digests, so that a change in
 * the data matching reads shows up as a different text. Scalar fields become text parts at fixed
 * positions, while nested lists are turned into texts and sorted, so their stored order has no
 * effect. The digests of people and awards feed a population digest, which in turn feeds the
 * fingerprint of an opportunity or news item. A run can compute the first layer once with
 * matchDataFingerprints and hand it to the overloads that accept it.
 */
#include "matching/fingerprints.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "funding/funded_project_key.hpp"
#include "matching/award_identity.hpp"
#include "matching/matching_workers.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {
namespace {

// The words themselves enter the digests, so another spelling would change each digest that holds
// a flag.
std::string flag(bool b) { return b ? "true" : "false"; }

std::string decimal(std::int64_t n) { return std::to_string(n); }

template <class Range>
std::vector<std::string> sortedCopy(const Range& texts) {
  std::vector<std::string> copy(texts.begin(), texts.end());
  std::ranges::sort(copy);
  return copy;
}

// Takes the list by value, so a temporary passes its strings on by move instead of copying them.
void append(std::vector<std::string>& parts, std::vector<std::string> more) {
  for (std::string& p : more) parts.push_back(std::move(p));
}

// A list of texts written as one part: "[a b c]".
std::string listPart(const std::vector<std::string>& texts) {
  // An empty list still gives "[]", so the part keeps its place among the positional ones.
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ' ';
    out += texts[i];
  }
  return out + "]";
}

std::string topicSignature(const ExpertiseTopic& t) {
  return stableID({t.ID, t.Name, t.Subfield, t.Field, t.Domain, fingerprintFloat(t.Weight),
                   decimal(t.WorkCount), decimal(t.RecentWorkCount), t.Source, t.SourceKey,
                   flag(t.UserEdited), flag(t.Deleted)});
}

std::string publicationSignature(const PublicationEvidence& pub) {
  return stableID({pub.ID, pub.Title, decimal(pub.Year), pub.DOI, pub.Venue, pub.Abstract,
                   listPart(sortedCopy(pub.TopicNames))});
}

// Sorts the signatures, not the items, so the items need no ordering of their own. Equal items
// each keep a signature, so adding a duplicate still changes the result.
template <class Item, class Signature>
std::vector<std::string> sortedSignatures(const std::vector<Item>& items, Signature signature) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const Item& item : items) out.push_back(signature(item));
  std::ranges::sort(out);
  return out;
}

}  // namespace

// The scientific text is written first to learn the decimal exponent, which picks the final form:
// 123456 gives 1.23456e+05, exponent 5, and is rewritten as "123456", while 1500000 has exponent 6
// and stays "1.5e+06". Without a precision argument to_chars writes the shortest text that reads
// back exactly, and it ignores the locale.
std::string fingerprintFloat(double v) {
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view text(buf, sci.ptr - buf);
  auto e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);  // inf, nan
  int exponent = 0;
  // from_chars does not accept a leading plus sign, so it is stepped over; a minus is left for it
  // to parse.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  if (exponent < -4 || exponent >= 6) return std::string(text);
  // Overwrites the buffer that text points into, so text must not be read from here on.
  auto fixed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, fixed.ptr - buf);
}

std::string facultyMatchDataFingerprint(const Faculty& person) {
  const ExpertiseProfile& p = person.Expertise;
  // These leading parts are positional: an empty field still takes its slot, and moving one
  // changes the digest of each person.
  std::vector<std::string> parts = {
      person.ID,          person.CollegeID, person.DepartmentID,
      person.Name,        person.Research,  p.Status,
      p.OpenAlexAuthorID, p.ORCID,          decimal(p.EvidenceConfidence)};
  append(parts, sortedSignatures(p.Topics, topicSignature));
  append(parts, sortedSignatures(p.Publications, publicationSignature));
  append(parts, sortedCopy(p.CoauthorOpenAlexIDs));
  return stableID(parts);
}

std::string fundedProjectMatchDataFingerprint(const FundedProject& project) {
  // Notes has no part of its own here; its text joins Program and Title in the solicitation number
  // part.
  std::vector<std::string> parts = {
      fundedProjectSourceKey(project),
      project.Title,
      project.Sponsor,
      project.Agency,
      project.Program,
      project.Abstract,
      decimal(project.AwardAmount),
      decimal(project.AttributedAmount),
      flag(fundedProjectEligibleForAwardEvidence(project)),
      solicitationNumberFingerprint(project.Program + " " + project.Title + " " + project.Notes)};
  append(parts, sortedSignatures(project.Faculty, [](const FundedProjectFacultyRole& r) {
           return stableID({r.FacultyID, r.Role});
         }));
  return stableID(parts);
}

FingerprintMap fundedProjectFingerprintMapByFaculty(const std::vector<FundedProject>& projects) {
  std::vector<std::string> fingerprints;
  fingerprints.reserve(projects.size());
  for (const FundedProject& project : projects) {
    fingerprints.push_back(fundedProjectMatchDataFingerprint(project));
  }
  return fundedProjectFingerprintMapByFaculty(projects, fingerprints);
}

// The fingerprints must match the projects index by index, because fingerprints[p] is read without
// a bounds check. Someone with two roles on one award gets that award's fingerprint twice. Ids are
// compared as stored, without trimming.
FingerprintMap fundedProjectFingerprintMapByFaculty(const std::vector<FundedProject>& projects,
                                                    const std::vector<std::string>& fingerprints) {
  std::map<std::string, std::vector<std::string>> byPerson;
  for (std::size_t p = 0; p < projects.size(); ++p) {
    for (const FundedProjectFacultyRole& role : projects[p].Faculty) {
      if (!role.FacultyID.empty()) byPerson[role.FacultyID].push_back(fingerprints[p]);
    }
  }
  FingerprintMap out;
  for (auto& [id, fingerprints] : byPerson) {
    // Sorting makes a person's digest independent of the order of the projects. The loop's own
    // name hides the parameter here.
    std::ranges::sort(fingerprints);
    out.emplace(id, stableID(fingerprints));
  }
  return out;
}

std::string opportunityMatchingMaterialFingerprint(const Opportunity& o) {
  return stableID(
      {o.Title, o.Number, o.Synopsis, o.Directorate, o.Sponsor, o.Agency, o.OpportunityType});
}

std::string newsMatchingMaterialFingerprint(const NewsItem& item) {
  return stableID(
      {item.Title, item.Summary, item.Source, item.Category, item.RelatedOpportunityID});
}

std::string matchingOpportunityKey(const Opportunity& o) {
  // An id of nothing but spaces counts as absent, but a usable id is returned as stored, not
  // trimmed.
  if (!trimSpaceView(o.ID).empty()) return o.ID;
  return stableID({o.Number, o.URL, o.Title});
}

std::string matchingNewsKey(const NewsItem& item) {
  if (!trimSpaceView(item.ID).empty()) return item.ID;
  return stableID({item.Source, item.Title, item.URL});
}

// People and projects share one index range, people first: with 3 people and 2 projects, index 4
// fills projects[1]. Both vectors get their full size beforehand and each index writes just its
// own slot, so the work items need no lock between them.
MatchDataFingerprints matchDataFingerprintsReusing(const State& state,
                                                   const KnownFacultyFingerprint& known) {
  const std::size_t people = state.Faculty.size();
  MatchDataFingerprints out{std::vector<std::string>(people),
                            std::vector<std::string>(state.FundedProjects.size())};
  forEachOnMatchingWorkers(people + state.FundedProjects.size(), [&](std::size_t i) {
    if (i < people) {
      const Faculty& person = state.Faculty[i];
      // An empty `known` is allowed and means that every person is digested here; a null answer
      // means the same for one person.
      const std::string* fingerprint = known ? known(person) : nullptr;
      out.faculty[i] = fingerprint ? *fingerprint : facultyMatchDataFingerprint(person);
      return;
    }
    out.projects[i - people] = fundedProjectMatchDataFingerprint(state.FundedProjects[i - people]);
  });
  return out;
}

// The fingerprints must come from this same state, since its roster indices are used to read them.
std::vector<std::string> enabledFacultyFingerprints(const State& state,
                                                    const MatchDataFingerprints& fingerprints) {
  std::vector<std::string> out;
  for (std::size_t i : enabledFacultyIndices(state)) out.push_back(fingerprints.faculty[i]);
  return out;
}

MatchDataFingerprints matchDataFingerprints(const State& state) {
  return matchDataFingerprintsReusing(state, {});
}

std::string matchingPopulationFingerprint(const State& state) {
  std::vector<std::string> parts = {std::string(kScoringVersionTag)};
  // Enabled people go in by roster order, so reordering them changes the digest, unlike reordering
  // the projects, which are sorted below.
  for (std::size_t i : enabledFacultyIndices(state)) {
    parts.push_back(facultyMatchDataFingerprint(state.Faculty[i]));
  }
  append(parts, sortedSignatures(state.FundedProjects, fundedProjectMatchDataFingerprint));
  return stableID(parts);
}

// Must build the same parts in the same order as the overload above, so that both give one digest
// for one state.
std::string matchingPopulationFingerprint(const State& state,
                                          const MatchDataFingerprints& fingerprints) {
  std::vector<std::string> parts = {std::string(kScoringVersionTag)};
  for (std::size_t i : enabledFacultyIndices(state)) parts.push_back(fingerprints.faculty[i]);
  append(parts, sortedCopy(fingerprints.projects));
  return stableID(parts);
}

// Because the population digest is a part, a change to one enabled person or one award alters this
// fingerprint even when the opportunity itself is unchanged.
std::string opportunityMatchFingerprint(std::string_view populationFingerprint,
                                        const Opportunity& o) {
  return stableID({kScoringVersionTag, populationFingerprint,
                   std::string_view(opportunityMatchingMaterialFingerprint(o))});
}

std::string newsMatchFingerprint(std::string_view populationFingerprint, const NewsItem& item) {
  return stableID(
      {kScoringVersionTag, populationFingerprint, newsMatchingMaterialFingerprint(item)});
}

}  // namespace orvanta
