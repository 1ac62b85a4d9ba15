/*
 * Condenses an OpenAlex author record and a list of works into one ExpertiseProfile.
 * buildExpertiseProfile drops works that lack a title or do not list the author, and addWork folds
 * each remaining one into a shared WorkTally (publications, co-authors, counts) and TopicTable
 * (topic scores). The author's own topics then add a share based on their counts to the same
 * table. Topic weights, evidence tier, status, summary and the selected publications are derived
 * from these totals. Topic metadata is completed last, because that step reads the finished
 * topics, publications and source text.
 */
#include "expertise/openalex_profile.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "expertise/author_names.hpp"
#include "expertise/openalex_client.hpp"
#include "expertise/profile_summary.hpp"
#include "expertise/profile_topics.hpp"
#include "expertise/publications.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kNewestTaken = 30;
constexpr std::size_t kMostCitedTaken = 15;
constexpr std::size_t kMaxPublications = 40;
constexpr const char* kOpenAlexProvider = "OpenAlex";

// Words of the index by position, the later word kept where two share one.
std::vector<std::pair<std::int64_t, const std::string*>> wordsByPosition(
    const oaInvertedIndex& index) {
  // The pointers refer to strings inside index, so the result is usable only while index lives
  // unchanged.
  std::vector<std::pair<std::int64_t, const std::string*>> placed;
  for (const auto& [word, positions] : index.Words) {
    for (std::int64_t pos : positions) {
      if (pos >= 0) placed.emplace_back(pos, &word);
    }
  }
  // Stability keeps words of one position in reply order, so the overwrite below leaves the last
  // of them. With "a" at 0 and 2 and "b" at 2, the result is a at 0 and b at 2.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::int64_t, const std::string*>> unique;
  for (const auto& entry : placed) {
    if (!unique.empty() && unique.back().first == entry.first) {
      unique.back() = entry;
    } else {
      unique.push_back(entry);
    }
  }
  return unique;
}

// One end of trimSpace: the text from its first non-space character, or up
// to its last.
std::string trimLeft(const std::string& s) {
  std::string_view kept = trimSpaceView(s);
  if (kept.empty()) return {};
  // The view points into s, so its start marks the cut, and space after the last word stays: " ab
  // " becomes "ab ".
  return std::string(kept.data(), s.data() + s.size() - kept.data());
}

std::string trimRight(std::string s) {
  std::string_view kept = trimSpaceView(s);
  if (kept.empty()) return {};
  s.resize(static_cast<std::size_t>(kept.data() - s.data()) + kept.size());
  return s;
}

// Raw is the unscaled score that topics() divides by the largest one. The work ids are sets, so a
// work listing a topic twice raises Raw twice but is counted once.
struct TopicAccumulator {
  ExpertiseTopic Meta;
  double Raw = 0;
  std::unordered_set<std::string> WorkIDs;
  std::unordered_set<std::string> RecentWork;
};

// Accumulators in first-seen order, found by topic key.
class TopicTable {
 public:
  // The returned reference lasts only until the next call that adds a topic, as items_ may
  // reallocate. A topic without an id is keyed by its trimmed, lower-cased name, and that key also
  // becomes its ID. Names come from the first topic seen with a key; later ones do not change
  // them.
  TopicAccumulator& of(const oaTopic& topic) {
    std::string key = oaID(topic.ID);
    if (key.empty()) key = toLowerUnicode(trimSpace(topic.DisplayName));
    // The stored index is the slot the new accumulator is about to take, so items_ must grow
    // exactly when the key was added.
    auto [at, added] = index_.try_emplace(key, items_.size());
    if (added) {
      TopicAccumulator& acc = items_.emplace_back();
      acc.Meta = ExpertiseTopic{.ID = key,
                                .Name = topic.DisplayName,
                                .Subfield = topic.Subfield.DisplayName,
                                .Field = topic.Field.DisplayName,
                                .Domain = topic.Domain.DisplayName,
                                .Source = kOpenAlexProvider};
    }
    return items_[at->second];
  }

  // Topics weighted against the strongest, strongest first, then by name.
  List<ExpertiseTopic> topics() const {
    // Raw scores of 2.0 and 0.5 give weights of 1.0 and 0.25. With no score above 0 the weights
    // are 0, which avoids a division by zero.
    double maxRaw = 0;
    for (const auto& acc : items_) maxRaw = std::max(maxRaw, acc.Raw);
    List<ExpertiseTopic> out = List<ExpertiseTopic>::emptyValue();
    for (const auto& acc : items_) {
      ExpertiseTopic topic = acc.Meta;
      topic.Weight = maxRaw > 0 ? acc.Raw / maxRaw : 0;
      topic.WorkCount = static_cast<std::int64_t>(acc.WorkIDs.size());
      topic.RecentWorkCount = static_cast<std::int64_t>(acc.RecentWork.size());
      out.push_back(std::move(topic));
    }
    std::stable_sort(out.begin(), out.end(), [](const ExpertiseTopic& a, const ExpertiseTopic& b) {
      if (a.Weight != b.Weight) return a.Weight > b.Weight;
      return a.Name < b.Name;
    });
    return out;
  }

 private:
  std::vector<TopicAccumulator> items_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Grows from 1 without citations to at most 1.3: 100 citations give 1 + ln(101) / 20, about 1.23,
// and the cap holds from 403 on. Negative counts are read as 0.
double citationFactor(std::int64_t citedBy) {
  double cited = static_cast<double>(std::max<std::int64_t>(0, citedBy));
  return 1 + std::min(0.3, std::log1p(cited) / 20);
}

// What the works of an author add up to.
struct WorkTally {
  std::vector<PublicationEvidence> publications;
  std::set<std::string> coauthors;
  std::int64_t titled = 0;
  std::int64_t recent = 0;
  std::int64_t latestYear = 0;
};

// Expects a titled work that lists the author: the caller checks both, and titled is raised here
// without another test. recentFrom is the earliest year that still counts as recent.
void addWork(const oaWork& work, const std::string& authorID, std::int64_t recentFrom,
             WorkTally& tally, TopicTable& topics) {
  bool recent = work.PublicationYear >= recentFrom;
  PublicationEvidence publication = publicationEvidenceFromWork(work);
  publication.Source = kOpenAlexProvider;
  tally.publications.push_back(std::move(publication));
  for (const auto& authorship : work.Authorships) {
    std::string id = oaID(authorship.Author.ID);
    // The set drops repeated co-authors and sorts their ids, so the profile's list does not depend
    // on the order of the works.
    if (!id.empty() && id != authorID) tally.coauthors.insert(id);
  }
  std::string workID = oaID(work.ID);
  double gain = citationFactor(work.CitedByCount) * recencyWeight(work.PublicationYear);
  for (const auto& topic : work.Topics) {
    TopicAccumulator& acc = topics.of(topic);
    // A score of 0 or less is replaced by 0.7. An uncited work of the current year has a gain of
    // 1, so a topic scored 0.9 adds 0.9; the same work at six years old adds 0.45.
    acc.Raw += gain * (topic.Score > 0 ? topic.Score : 0.7);
    acc.WorkIDs.insert(workID);
    if (recent) acc.RecentWork.insert(workID);
  }
  ++tally.titled;
  tally.latestYear = std::max(tally.latestYear, work.PublicationYear);
  if (recent) ++tally.recent;
}

// The service's author filter is not trusted alone: a work counts for the
// author only when the author is among its authorships.
bool authoredBy(const oaWork& work, const std::string& authorID) {
  return std::any_of(work.Authorships.begin(), work.Authorships.end(),
                     [&](const oaAuthorship& a) { return oaID(a.Author.ID) == authorID; });
}

// Publications without an id are told apart by title, ignoring case. An empty key makes
// selectPublications pass the entry over.
std::string publicationTakeKey(const PublicationEvidence& p) {
  return p.ID.empty() ? toLowerUnicode(p.Title) : p.ID;
}

// The 30 newest and the 15 most cited, once each, at most 40, in that order.
List<PublicationEvidence> selectPublications(const std::vector<PublicationEvidence>& all) {
  std::vector<const PublicationEvidence*> newest;
  for (const auto& p : all) newest.push_back(&p);
  std::vector<const PublicationEvidence*> mostCited = newest;
  std::stable_sort(newest.begin(), newest.end(), [](const auto* a, const auto* b) {
    if (a->Year != b->Year) return a->Year > b->Year;
    return a->CitedByCount > b->CitedByCount;
  });
  std::stable_sort(mostCited.begin(), mostCited.end(),
                   [](const auto* a, const auto* b) { return a->CitedByCount > b->CitedByCount; });
  // Both lists are cut before duplicates are dropped, so an overlap is not refilled from further
  // down. With 60 works and no overlap, the 30 newest go in and only the first 10 of the 15 most
  // cited still fit under 40.
  newest.resize(std::min(newest.size(), kNewestTaken));
  mostCited.resize(std::min(mostCited.size(), kMostCitedTaken));
  List<PublicationEvidence> kept = List<PublicationEvidence>::emptyValue();
  std::set<std::string> taken;
  for (const auto* list : {&newest, &mostCited}) {
    for (const auto* p : *list) {
      std::string key = publicationTakeKey(*p);
      if (kept.size() < kMaxPublications && !key.empty() && taken.insert(key).second) {
        kept.push_back(*p);
      }
    }
  }
  return kept;
}

// n counts the titled works and r the recent ones among them. Cases run from the strongest down:
// 25 works with 4 recent miss the first test and give 90. The author's topic count matters only
// below two works.
std::int64_t evidenceTier(std::int64_t n, std::int64_t r, std::size_t authorTopics) {
  if (n >= 20 && r >= 5) return 96;
  if (n >= 10) return 90;
  if (n >= 5) return 80;
  if (n >= 2) return 66;
  if (authorTopics >= 3) return 55;
  return 35;
}

// Identity 90 with evidence 80 is VERIFIED, and identity 75 with evidence 96 is PARTIAL. An
// identity below 70 asks for a review whatever the evidence.
std::string profileStatus(std::int64_t identity, std::int64_t evidence) {
  if (identity >= 85 && evidence >= 80) return "VERIFIED";
  if (identity < 70) return "IDENTITY REVIEW";
  return "PARTIAL";
}

// Takes the first topics as they come, so it relies on the strongest-first order that
// TopicTable::topics returns.
std::string topicSummary(const std::vector<ExpertiseTopic>& topics) {
  std::string summary;
  for (std::size_t i = 0; i < topics.size() && i < kProfileSummaryTopics; ++i) {
    const ExpertiseTopic& t = topics[i];
    if (i > 0) summary += "; ";
    summary += t.Name;
    // The subfield is added only where the name does not already contain it, ignoring case: "Deep
    // Learning" gains " · Artificial Intelligence", while "Artificial Intelligence in Medicine"
    // stays as it is.
    if (!t.Subfield.empty() &&
        toLowerUnicode(t.Name).find(toLowerUnicode(t.Subfield)) == std::string::npos) {
      summary += " · " + t.Subfield;
    }
  }
  return summary;
}

List<std::string> asList(std::vector<std::string> items) {
  List<std::string> out = List<std::string>::emptyValue();
  for (auto& item : items) out.push_back(std::move(item));
  return out;
}

}  // namespace

std::string reconstructAbstract(const oaInvertedIndex& index, std::size_t maxBytes) {
  auto words = wordsByPosition(index);
  // Built from the first non-blank word on (the blanks before it are trimmed
  // away). Whitespace after the last word so far waits in `pending`: it is
  // kept only when more text follows, and the blanks of a gap are written
  // only as far as the cut can reach.
  const std::size_t enough = maxBytes > 0 ? maxBytes + 1 : std::string::npos;
  std::string out;
  std::string pending;
  std::size_t i = 0;
  for (; i < words.size() && out.size() < enough; ++i) {
    const std::string& word = *words[i].second;
    if (out.empty()) {
      if (!isBlank(word)) out = trimLeft(word);
      continue;
    }
    // The gap is measured from the previous entry, blank or not, so positions 0 and 2 give two
    // blanks. wordsByPosition leaves strictly rising positions, so the difference is at least 1.
    auto gap = static_cast<std::uint64_t>(words[i].first - words[i - 1].first);
    std::size_t room = enough - std::min(enough, out.size() + pending.size());
    pending.append(static_cast<std::size_t>(std::min<std::uint64_t>(gap, room)), ' ');
    pending += word;
    if (isBlank(word)) continue;
    out += pending;
    pending.clear();
  }
  // If the loop stopped early with text still to come, a space at the end of out lies inside the
  // abstract and must stay. Otherwise it is trailing and goes, which can also bring the text back
  // within maxBytes.
  bool textFollows = std::any_of(words.begin() + i, words.end(),
                                 [](const auto& w) { return !isBlank(*w.second); });
  if (!textFollows) out = trimRight(std::move(out));
  if (maxBytes > 0 && out.size() > maxBytes) out = cutToBytes(out, maxBytes);
  return out;
}

// A year of 0 or less is answered without reading the clock.
double recencyWeight(std::int64_t year) {
  return year <= 0 ? 0.45 : recencyWeightAt(year, currentYear());
}

double recencyWeightAt(std::int64_t year, std::int64_t currentYear) {
  if (year <= 0) return 0.45;
  // The weight halves every six years: age 0 gives 1, 6 gives 0.5 and 12 gives 0.25. A year in the
  // future counts as age 0.
  double age = static_cast<double>(std::max<std::int64_t>(0, currentYear - year));
  return std::exp(-std::numbers::ln2 * age / 6);
}

PublicationEvidence publicationEvidenceFromWork(const oaWork& work) {
  std::vector<std::string> ids;
  std::vector<std::string> names;
  for (const auto& topic : work.Topics) {
    ids.push_back(oaID(topic.ID));
    names.push_back(topic.DisplayName);
  }
  // Ids and names pass through uniqueStrings separately, so one index need not mean the same topic
  // in both lists. The venue is empty when the location has no source.
  return PublicationEvidence{
      .ID = oaID(work.ID),
      .Title = trimSpace(work.Title),
      .Year = work.PublicationYear,
      .DOI = work.DOI,
      .Venue = work.PrimaryLocation.Source ? work.PrimaryLocation.Source->DisplayName : "",
      .CitedByCount = work.CitedByCount,
      .Abstract = reconstructAbstract(work.AbstractInvertedIndex, kPublicationAbstractBytes),
      .TopicIDs = asList(uniqueStrings(ids)),
      .TopicNames = asList(uniqueStrings(names)),
  };
}

ExpertiseProfile buildExpertiseProfile(const oaAuthor& author, std::int64_t identityConfidence,
                                       const std::vector<std::string>& reasons,
                                       const std::vector<oaWork>& works) {
  const std::string authorID = oaID(author.ID);
  const std::int64_t recentFrom = currentYear() - kRecentPublicationYears;
  WorkTally tally;
  TopicTable topics;
  for (const auto& work : works) {
    if (!isBlank(work.Title) && authoredBy(work, authorID)) {
      addWork(work, authorID, recentFrom, tally, topics);
    }
  }
  // Runs after the works, so a topic found in both keeps the names from the works. It adds 0.18 ×
  // ln(1 + count): about 0.12 for a count of 1 or less, about 0.83 for 100. A topic that no
  // counted work carries still appears, with a work count of 0.
  for (const auto& topic : author.Topics) {
    double count = static_cast<double>(std::max<std::int64_t>(1, topic.Count));
    topics.of(topic).Raw += 0.18 * std::log1p(count);
  }
  const std::int64_t tier = evidenceTier(tally.titled, tally.recent, author.Topics.size());
  // Evidence is capped by identity: identity 72 with tier 90 gives 72.
  const std::int64_t evidence = std::min(identityConfidence, tier);
  ExpertiseProfile p;
  p.Status = profileStatus(identityConfidence, tier);
  p.OpenAlexAuthorID = authorID;
  p.ORCID = withoutORCIDPrefix(author.ORCID);
  p.IdentityConfidence = identityConfidence;
  p.EvidenceConfidence = evidence;
  p.IdentityReasons = asList(reasons);
  p.Topics = topics.topics();
  p.Summary = topicSummary(p.Topics);
  p.Publications = selectPublications(tally.publications);
  // This is the total from the author record, while the recent count and latest year cover just
  // the works accepted above. rebuildProfileSummary replaces all three with figures from the kept
  // publications.
  p.PublicationCount = author.WorksCount;
  p.RecentPublicationCount = tally.recent;
  p.LatestPublicationYear = tally.latestYear;
  p.CoauthorOpenAlexIDs = asList({tally.coauthors.begin(), tally.coauthors.end()});
  p.Source = "OpenAlex publications + OpenAlex Topics + faculty-declared research";
  p.UpdatedAt = nowISO();
  // The source text set above names OpenAlex, so this call takes it as the provider and copies
  // both confidences into the OpenAlex ones where those are 0.
  ensureProfileTopicMetadata(p);
  return p;
}

}  // namespace orvanta
