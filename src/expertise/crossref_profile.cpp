/*
 * Builds a person's expertise profile from Crossref works. The entry point tries the institution's
 * shared corpus first and, when that yields too little, a query aimed at the person; both lists of
 * works go through the same builder. The builder attributes works to the person one by one,
 * gathers topics and publications from the attributed ones, then sorts, cuts and scores them.
 * Works left out because their affiliation wording is undecidable are counted by reason, and those
 * counts end in the profile's reasons or in the no-match error.
 */
#include "expertise/crossref_profile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "expertise/crossref_client.hpp"
#include "expertise/crossref_match.hpp"
#include "expertise/openalex_client.hpp"
#include "expertise/profile_summary.hpp"
#include "expertise/profile_topics.hpp"
#include "expertise/publications.hpp"
#include "matching/text_model.hpp"

namespace orvanta {
namespace {

constexpr const char* kCrossrefProvider = "Crossref";
// An author of a work who scores less counts neither as matched nor as undecided.
constexpr int kAttributedScore = 38;
// Above kIdentityCap, so a single work with a known DOI already takes the identity confidence to
// its cap.
constexpr std::int64_t kKnownDOIScore = 92;
constexpr std::int64_t kIdentityCap = 88;
// The bonus is full at four attributed works: 4 * 3 = 12.
constexpr std::int64_t kBonusPerWork = 3;
constexpr std::int64_t kBonusCap = 12;
constexpr std::size_t kKeptPublications = 35;
// Compared with the corpus profile's publication count; below it the targeted query is made.
constexpr std::int64_t kCorpusEnough = 3;

// Empty DOIs are left out, so a work without one cannot pass as already known.
std::unordered_set<std::string> knownDOIs(const Faculty& person) {
  std::unordered_set<std::string> known;
  for (const auto& publication : person.Expertise.Publications) {
    if (std::string doi = normalizeDOIValue(publication.DOI); !doi.empty()) known.insert(doi);
  }
  return known;
}

// How one work relates to the person. idScore is filled in even when the work is not attributed,
// so attributed has to be checked first.
struct Attribution {
  bool attributed = false;
  std::int64_t idScore = 0;
  // The person's name matched, and the words of an affiliation cannot tell
  // whether it names the institution (crAuthorMatch::undecided).
  UndecidedWhy undecided = 0;
};

Attribution attribute(const crPersonMatcher& matcher, const crWork& work,
                      const crPreparedWork& prepared, bool known) {
  Attribution out;
  bool matched = false;
  bool aff = false;
  for (std::size_t i = 0; i < work.Author.size(); ++i) {
    crAuthorMatch m = matcher.match(work.Author[i], prepared.Authors[i]);
    // Taken before the threshold, so an author scoring 20 still sets idScore to 20.
    out.idScore = std::max<std::int64_t>(out.idScore, m.score);
    if (m.score >= kAttributedScore) {
      matched = true;
      // Strength counts only from an author who also reached the score. One such author is enough,
      // whatever the others give.
      aff = aff || m.strong;
      out.undecided |= m.undecided;
    }
  }
  // A DOI already on the person's profile credits the work even if no author matches.
  if (known) {
    out.idScore = std::max(out.idScore, kKnownDOIScore);
    matched = aff = true;
  }
  out.attributed = matched && aff;
  // One deciding author settles the work, so doubts raised by its other authors must not count it
  // as uncredited.
  if (out.attributed) out.undecided = 0;
  return out;
}

// How many works of the person's name were left uncredited because the
// words of their affiliations cannot tell, by reason.
class UndecidedWorks {
 public:
  // The reasons are bits, so one work can raise more than one counter, and 0 raises none.
  void add(UndecidedWhy why) {
    campus_ += (why & kUndecidedCampus) ? 1 : 0;
    college_ += (why & kUndecidedCollege) ? 1 : 0;
    centre_ += (why & kUndecidedCentre) ? 1 : 0;
  }
  // Why, one sentence per reason.
  std::vector<std::string> reasons(const scholarlyInstitutionContext& context) const {
    std::vector<std::string> out;
    if (campus_ > 0) {
      out.push_back(fmt::format(
          "{} publication records left uncredited: their affiliation names a unit under a name {} "
          "shares with other campuses, and its words do not tell which campus holds it",
          campus_, context.Name));
    }
    if (college_ > 0) {
      out.push_back(fmt::format(
          "{} publication records left uncredited: their affiliation names a college before the "
          "name of {} that the alias list gives to no one, and its words do not tell whether the "
          "college is its own or an institution of its own",
          college_, context.Name));
    }
    if (centre_ > 0) {
      out.push_back(fmt::format(
          "{} publication records left uncredited: their affiliation names a hospital, medical "
          "center or health system holding the name of {} that the alias list does not give as "
          "its own",
          centre_, context.Name));
    }
    return out;
  }

 private:
  std::int64_t campus_ = 0, college_ = 0, centre_ = 0;
};

// Falls back to the creation year; 0 when neither date has a year, which sorts the work last.
std::int64_t workYear(const crWork& work) {
  return work.Published.Year != 0 ? work.Published.Year : work.Created.Year;
}

std::string firstOf(const List<std::string>& list) { return list.empty() ? "" : list.front(); }

// Domain counts in first-seen order.
class DomainCounts {
 public:
  void add(const std::vector<std::string>& domains) {
    for (const auto& d : domains) {
      // try_emplace stores the next free position for a new domain and leaves a known one as it
      // is. Positions stay valid because counts_ is only appended to.
      auto [at, added] = index_.try_emplace(d, counts_.size());
      if (added) counts_.emplace_back(d, 0);
      ++counts_[at->second].second;
    }
  }

  // Topics by count, highest first; equal counts keep first-seen order.
  List<ExpertiseTopic> topics(std::int64_t recent) const {
    // Sorts a copy, since reordering counts_ itself would break the positions in index_.
    auto kv = counts_;
    std::stable_sort(kv.begin(), kv.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // Weights are relative to the commonest domain: counts 8 and 2 give 1.0 and 0.25.
    std::int64_t maxv = kv.empty() ? 1 : kv.front().second;
    List<ExpertiseTopic> out = List<ExpertiseTopic>::emptyValue();
    for (const auto& [k, v] : kv) {
      // recent covers the whole profile, so the recent count is an upper bound for the domain:
      // with recent 4, a domain of 6 works shows 4 and one of 2 works shows 2.
      out.push_back(ExpertiseTopic{.Name = k,
                                   .Field = k,
                                   .Weight = static_cast<double>(v) / static_cast<double>(maxv),
                                   .WorkCount = v,
                                   .RecentWorkCount = std::min(v, recent),
                                   .Source = kCrossrefProvider});
    }
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::int64_t>> counts_;
  std::unordered_map<std::string, std::size_t> index_;
};

// ID and DOI both take the DOI as the work gives it, not the normalised form used for comparing.
PublicationEvidence publicationOf(const crWork& work, std::string title,
                                  std::vector<std::string> domains, std::string abstract) {
  PublicationEvidence p{.ID = work.DOI,
                        .Title = std::move(title),
                        .Year = workYear(work),
                        .DOI = work.DOI,
                        .Venue = firstOf(work.ContainerTitle),
                        .CitedByCount = work.IsReferencedByCount,
                        .Abstract = std::move(abstract),
                        .Source = kCrossrefProvider};
  p.TopicNames.insert(p.TopicNames.end(), domains.begin(), domains.end());
  return p;
}

// Steps by the publications left after the cut: 9 give 68, 10 give 76, and 20 or more give 82.
std::int64_t evidenceConfidence(std::size_t kept) {
  if (kept < 5) return 55;
  if (kept < 10) return 68;
  if (kept < 20) return 76;
  return 82;
}

std::string summaryOfLeadingTopics(const List<ExpertiseTopic>& topics) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < topics.size() && i < kProfileSummaryTopics; ++i) {
    names.push_back(topics[i].Name);
  }
  return fmt::format("{}", fmt::join(names, "; "));
}

}  // namespace

// Prepares the compared forms on each call; callers that scan one corpus for many people should
// pass ready ones to the other overload.
Result<ExpertiseProfile> crossrefProfileFromWorksAtInstitution(
    const Faculty& person, const scholarlyInstitutionContext& context,
    const std::vector<crWork>& works) {
  return crossrefProfileFromWorksAtInstitution(person, context, works, prepareCrossrefWorks(works));
}

// works and prepared are read by the same index, so they must have equal length and order.
Result<ExpertiseProfile> crossrefProfileFromWorksAtInstitution(
    const Faculty& person, const scholarlyInstitutionContext& context,
    const std::vector<crWork>& works, const std::vector<crPreparedWork>& prepared) {
  const crPersonMatcher matcher(person, context);
  const std::unordered_set<std::string> known = knownDOIs(person);
  const std::int64_t recentFrom = currentYear() - kRecentPublicationYears;
  std::int64_t bestIdentity = 0, strongAff = 0, recent = 0, latest = 0;
  UndecidedWorks undecided;
  std::vector<PublicationEvidence> publications;
  DomainCounts domains;
  for (std::size_t i = 0; i < works.size(); ++i) {
    const crWork& work = works[i];
    Attribution a = attribute(matcher, work, prepared[i], known.contains(prepared[i].DOI));
    // Noted before the skip below, because undecided works are among those skipped.
    undecided.add(a.undecided);
    if (!a.attributed) continue;
    bestIdentity = std::max(bestIdentity, a.idScore);
    // Counted before the title check: an untitled work backs the identity but is not listed, so
    // strongAff can exceed the number of publications.
    ++strongAff;
    std::string title = firstOf(work.Title);
    if (title.empty()) continue;
    // Cut before the domains are looked up, so text past the limit has no influence on the topics.
    std::string abstract = cutToBytes(cleanText(work.Abstract), kPublicationAbstractBytes);
    std::vector<std::string> hits = domainHits(title + " " + abstract);
    domains.add(hits);
    PublicationEvidence p =
        publicationOf(work, std::move(title), std::move(hits), std::move(abstract));
    if (p.Year >= recentFrom) ++recent;
    latest = std::max(latest, p.Year);
    publications.push_back(std::move(p));
  }
  // Also reached when works were attributed but none had a title.
  if (publications.empty()) {
    std::string detail = "Crossref completed its " + context.Name +
                         "-scoped publication search but found no confidently attributable "
                         "author records";
    for (const std::string& reason : undecided.reasons(context)) detail += "; " + reason;
    return fail(authorNoMatchError(kCrossrefProvider, person.Name, detail));
  }
  // Newest first, then most cited; the cut that follows therefore drops the oldest.
  std::stable_sort(publications.begin(), publications.end(),
                   [](const PublicationEvidence& a, const PublicationEvidence& b) {
                     if (a.Year != b.Year) return a.Year > b.Year;
                     return a.CitedByCount > b.CitedByCount;
                   });
  // Topics, recent and latest were gathered before this cut. With 50 titled works the topic counts
  // cover 50 while the publication count is 35.
  if (publications.size() > kKeptPublications) publications.resize(kKeptPublications);

  ExpertiseProfile profile;
  profile.Topics = domains.topics(recent);
  profile.EvidenceConfidence = evidenceConfidence(publications.size());
  // A best score of 66 with five works gives 66 + 12 = 78; a score of 80 with three gives 89, cut
  // to 88.
  profile.IdentityConfidence =
      std::min(bestIdentity + std::min(kBonusPerWork * strongAff, kBonusCap), kIdentityCap);
  // Evidence of 76 takes ten kept publications, so the bonus is then full and the best score must
  // be at least 70 to reach 82.
  bool verified =
      profile.IdentityConfidence >= 82 && profile.EvidenceConfidence >= 76 && strongAff >= 2;
  profile.Status = verified ? "VERIFIED" : "PARTIAL";
  profile.IdentityReasons.push_back("Crossref author-name match");
  if (strongAff > 0) {
    profile.IdentityReasons.push_back(fmt::format(
        "{} publication records include {} affiliation/ORCID evidence", strongAff, context.Name));
  }
  profile.IdentityReasons.push_back(
      "Crossref publication metadata independently validated for this author");
  for (std::string& reason : undecided.reasons(context)) {
    profile.IdentityReasons.push_back(std::move(reason));
  }
  profile.Summary = summaryOfLeadingTopics(profile.Topics);
  profile.PublicationCount = static_cast<std::int64_t>(publications.size());
  profile.Publications.insert(profile.Publications.end(),
                              std::make_move_iterator(publications.begin()),
                              std::make_move_iterator(publications.end()));
  profile.RecentPublicationCount = recent;
  profile.LatestPublicationYear = latest;
  profile.Source = "Crossref publication metadata + declared research";
  profile.UpdatedAt = nowISO();
  ensureProfileTopicMetadata(profile);
  return profile;
}

Result<ExpertiseProfile> crossrefEvidenceForFacultyAtInstitution(
    Fetcher& fetcher, const Faculty& person, const scholarlyInstitutionContext& context) {
  if (trimSpace(context.Name).empty()) {
    return fail(fmt::format(
        "Crossref cannot validate {} because ORVANTA has no institution for the faculty record",
        person.Name));
  }
  // A failed corpus is not reported; the targeted query takes over.
  auto corpus = crossrefCorpusForInstitution(fetcher, context);
  const bool corpusHeldWorks = corpus && !(*corpus)->items.empty();
  if (corpusHeldWorks) {
    auto profile = crossrefProfileFromWorksAtInstitution(person, context, (*corpus)->items,
                                                         (*corpus)->prepared);
    // A smaller corpus profile is dropped, not merged with the targeted works.
    if (profile && profile->PublicationCount >= kCorpusEnough) return profile;
  }
  auto works = crossrefTargetedWorks(fetcher, person, context);
  if (!works) return fail(works.error());
  if (works->empty() && !corpusHeldWorks) {
    // No work came back from any of her queries: that is no account of her
    // publications, so it is a failure to retry rather than a no-match.
    return fail(fmt::format(
        "Crossref returned no works for any query of {} at {}, so no match is not concluded",
        person.Name, context.Name));
  }
  // With no targeted works but a corpus that held some, this returns the no-match error.
  return crossrefProfileFromWorksAtInstitution(person, context, *works);
}

}  // namespace orvanta
