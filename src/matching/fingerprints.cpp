#include "matching/fingerprints.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "refresh/history.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {
namespace {

std::string flag(bool b) { return b ? "true" : "false"; }

std::vector<std::string> sorted(std::vector<std::string> parts) {
  std::ranges::sort(parts);
  return parts;
}

}  // namespace

std::string fingerprintFloat(double v) {
  char buf[64];
  auto sci = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view text(buf, sci.ptr - buf);
  auto e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);  // inf, nan
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  if (exponent < -4 || exponent >= 6) return std::string(text);
  auto fixed = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, fixed.ptr - buf);
}

std::string facultyMatchDataFingerprint(const Faculty& person) {
  const ExpertiseProfile& p = person.Expertise;
  std::vector<std::string> parts = {
      person.ID,          person.CollegeID, person.DepartmentID,
      person.Name,        person.Research,  p.Status,
      p.OpenAlexAuthorID, p.ORCID,          std::to_string(p.EvidenceConfidence)};
  std::vector<std::string> topics;
  for (const ExpertiseTopic& t : p.Topics) {
    topics.push_back(
        stableID({t.ID, t.Name, t.Subfield, t.Field, t.Domain, fingerprintFloat(t.Weight),
                  std::to_string(t.WorkCount), std::to_string(t.RecentWorkCount), t.Source,
                  t.SourceKey, flag(t.UserEdited), flag(t.Deleted)}));
  }
  std::vector<std::string> publications;
  for (const PublicationEvidence& pub : p.Publications) {
    std::vector<std::string> names(pub.TopicNames.begin(), pub.TopicNames.end());
    std::ranges::sort(names);
    std::string list = "[";
    for (std::size_t i = 0; i < names.size(); ++i) list += (i ? " " : "") + names[i];
    list += "]";
    publications.push_back(stableID(
        {pub.ID, pub.Title, std::to_string(pub.Year), pub.DOI, pub.Venue, pub.Abstract, list}));
  }
  for (std::string& t : sorted(std::move(topics))) parts.push_back(std::move(t));
  for (std::string& s : sorted(std::move(publications))) parts.push_back(std::move(s));
  std::vector<std::string> coauthors(p.CoauthorOpenAlexIDs.begin(), p.CoauthorOpenAlexIDs.end());
  for (std::string& c : sorted(std::move(coauthors))) parts.push_back(std::move(c));
  return stableID(parts);
}

std::string newsMatchingMaterialFingerprint(const NewsItem& item) {
  return stableID(
      {item.Title, item.Summary, item.Source, item.Category, item.RelatedOpportunityID});
}

std::string newsMatchFingerprint(std::string_view populationFingerprint, const NewsItem& item) {
  return stableID(
      {kScoringVersionTag, populationFingerprint, newsMatchingMaterialFingerprint(item)});
}

std::string opportunityMatchFingerprint(std::string_view populationFingerprint,
                                        const Opportunity& o) {
  return stableID(
      {kScoringVersionTag, populationFingerprint, opportunityMatchingMaterialFingerprint(o)});
}

std::string matchingPopulationFingerprint(const State& state) {
  std::vector<std::string> parts = {std::string(kScoringVersionTag)};
  for (const Faculty& person : enabledFaculty(state)) {
    parts.push_back(facultyMatchDataFingerprint(person));
  }
  return stableID(parts);
}

}  // namespace orvanta
