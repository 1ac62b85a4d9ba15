/*
 * Joins publication lists from two providers into one without duplicates. Each publication is
 * reduced to a key from its DOI or, failing that, its title; the first with a key is stored and
 * later ones are folded into it. The source text carries which providers reported a work, and the
 * same text is later searched to take one provider out again, so the joint label must contain both
 * names.
 */
#include "expertise/publications.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/text.hpp"
#include "expertise/profile_topics.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kBothProviders = "OpenAlex + Crossref";

// Folds a later report of the same work into the stored one; the stored
// identity (id, title, DOI, topics) stays that of the first.
void foldPublication(PublicationEvidence& stored, const PublicationEvidence& later) {
  // A stored joint label also differs from a single provider's name, so a third report leaves it
  // joint.
  if (!stored.Source.empty() && !later.Source.empty() && stored.Source != later.Source) {
    stored.Source = kBothProviders;
  }
  // Length stands in for completeness: the longer abstract in bytes wins, and on a tie the stored
  // one stays.
  if (later.Abstract.size() > stored.Abstract.size()) stored.Abstract = later.Abstract;
  stored.CitedByCount = std::max(stored.CitedByCount, later.CitedByCount);
  if (stored.Venue.empty()) stored.Venue = later.Venue;
  stored.Year = std::max(stored.Year, later.Year);
}

bool newerOrMoreCited(const PublicationEvidence& a, const PublicationEvidence& b) {
  if (a.Year != b.Year) return a.Year > b.Year;
  return a.CitedByCount > b.CitedByCount;
}

}  // namespace

std::string normalizeDOIValue(std::string_view doi) {
  std::string s = toLowerUnicode(trimSpace(doi));
  for (std::string_view resolver : {"https://doi.org/", "http://doi.org/"}) {
    if (s.starts_with(resolver)) s.erase(0, resolver.size());
  }
  return trimSpace(s);
}

std::string publicationKey(const PublicationEvidence& publication) {
  if (!trimSpaceView(publication.DOI).empty()) return "doi:" + normalizeDOIValue(publication.DOI);
  return "title:" + norm(publication.Title);
}

std::vector<PublicationEvidence> mergePublicationEvidence(
    const std::vector<PublicationEvidence>& existing,
    const std::vector<PublicationEvidence>& incoming, std::string_view provider) {
  std::vector<PublicationEvidence> merged;  // in first-seen key order
  std::unordered_map<std::string, std::size_t> indexOf;
  auto add = [&](PublicationEvidence publication) {
    if (publication.Source.empty()) publication.Source = provider;
    std::string key = publicationKey(publication);
    // With no DOI and nothing left of the title, unrelated works would all share this key and fold
    // into one.
    if (key == "title:") return;
    // The map holds positions in merged, which stay valid because nothing is sorted or removed
    // until all publications are added.
    auto [at, added] = indexOf.try_emplace(std::move(key), merged.size());
    if (added) {
      merged.push_back(std::move(publication));
    } else {
      foldPublication(merged[at->second], publication);
    }
  };
  for (const auto& publication : existing) add(publication);
  for (const auto& publication : incoming) add(publication);
  // Sorting comes before the cut, so what drops out beyond the limit is the oldest and, within a
  // year, the least cited. Being stable, it keeps first-seen order for equal year and citations.
  std::stable_sort(merged.begin(), merged.end(), newerOrMoreCited);
  if (merged.size() > kMaxProfilePublications) merged.resize(kMaxProfilePublications);
  return merged;
}

bool publicationSourceHasProvider(std::string_view source, std::string_view provider) {
  std::string name = normalizeProviderName(provider);
  std::string lower = toLowerUnicode(trimSpace(source));
  if (name == "OpenAlex") return lower.find("openalex") != std::string::npos;
  if (name == "Crossref") return lower.find("crossref") != std::string::npos;
  return false;
}

std::optional<PublicationEvidence> publicationWithoutProvider(PublicationEvidence publication,
                                                              std::string_view provider) {
  std::string name = normalizeProviderName(provider);
  // An unknown provider is never found in a source, so it leaves here unchanged and the choice
  // below only has to tell two names apart.
  if (!publicationSourceHasProvider(publication.Source, name)) return publication;
  std::string_view other = name == "OpenAlex" ? "Crossref" : "OpenAlex";
  if (!publicationSourceHasProvider(publication.Source, other)) return std::nullopt;
  publication.Source = other;
  return publication;
}

}  // namespace orvanta
