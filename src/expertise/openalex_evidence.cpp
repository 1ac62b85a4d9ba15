/*
 * Turns one person into an expertise profile through a chain of OpenAlex look-ups. The institution
 * is resolved first, because its id narrows the author searches and the context that holds it goes
 * into the scoring of candidates. The author is then sought at the stored id, by ORCID and by
 * name, and the first accepted one ends the search. Only then are the works fetched and the
 * profile built. A failed look-up along the way is mostly collected rather than returned at once,
 * so that a later path can still succeed.
 */
#include "expertise/openalex_evidence.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "core/api_keys.hpp"
#include "core/dates.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "expertise/author_identity.hpp"
#include "expertise/author_names.hpp"
#include "expertise/institution_label.hpp"
#include "expertise/openalex_client.hpp"
#include "expertise/openalex_profile.hpp"
#include "sources/fetcher.hpp"

namespace orvanta {
namespace {

constexpr int kInstitutionAttachScore = 68;
// Applies to an author reached directly, by stored id or ORCID. Candidates from name searches are
// judged by bestAuthorFromPoolForInstitution instead.
constexpr int kDirectAcceptScore = 70;

// Error texts in first-seen order without repeats, for one message.
class ErrorList {
 public:
  void add(std::string text) {
    // Several paths often fail for one reason, so three failures with "OpenAlex HTTP 503" show
    // that text once.
    if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) {
      texts_.push_back(std::move(text));
    }
    ++count_;
  }
  bool empty() const { return count_ == 0; }
  std::string joined() const {
    std::string out;
    for (const auto& text : texts_) out += (out.empty() ? "" : "; ") + text;
    return out;
  }

 private:
  std::vector<std::string> texts_;
  std::size_t count_ = 0;
};

// The name as given comes first, then its normalized label if the two differ in more than case. A
// blank name yields no queries.
std::vector<std::string> institutionQueries(const std::string& name) {
  std::vector<std::string> queries;
  std::vector<std::string> sent;
  std::string label = normalizeInstitutionLabel(name);
  std::vector<std::string> wanted{name};
  if (!label.empty() && toLowerUnicode(label) != toLowerUnicode(name)) wanted.push_back(label);
  for (const auto& query : wanted) {
    std::string key = toLowerUnicode(trimSpace(query));
    if (key.empty() || std::find(sent.begin(), sent.end(), key) != sent.end()) continue;
    sent.push_back(key);
    queries.push_back(query);
  }
  return queries;
}

// The bare id identifies a candidate. Without one, the normalized label and the ROR stand in, so
// two results count as the same only when both parts agree.
std::string candidateKey(const oaInstitution& x) {
  std::string id = oaID(x.ID);
  if (!id.empty()) return id;
  return normalizeInstitutionLabel(x.DisplayName) + "|" + toLowerUnicode(trimSpace(x.ROR));
}

// Candidates by key in the order first seen; a later result under a key
// replaces the earlier one in its place.
class InstitutionCandidates {
 public:
  void add(const oaInstitution& x) {
    // The index is taken before the push, so it is the place the new item is about to get. Items
    // are never removed or reordered, which keeps stored indexes valid.
    auto [at, added] = index_.try_emplace(candidateKey(x), items_.size());
    if (added) {
      items_.push_back(x);
    } else {
      items_[at->second] = x;
    }
  }
  // The first of the highest scores.
  std::pair<const oaInstitution*, int> best(const scholarlyInstitutionContext& context) const {
    const oaInstitution* kept = nullptr;
    // Starting below zero lets a candidate with a score of 0 be kept. The returned pointer leads
    // into items_, so it must not be used after another add.
    int keptScore = -1;
    for (const auto& x : items_) {
      int score = institutionCandidateScore(context, x);
      if (score > keptScore) {
        kept = &x;
        keptScore = score;
      }
    }
    return {kept, keptScore};
  }

 private:
  std::vector<oaInstitution> items_;
  std::map<std::string, std::size_t> index_;
};

std::string authorURL(std::string_view pathSegment) {
  return openAlexURL("/authors/" + pathEscape(pathSegment), {});
}

std::string authorSearchURL(const std::string& variant, const std::string& institutionID) {
  std::vector<std::pair<std::string, std::string>> query{{"search", variant}, {"per_page", "50"}};
  // An empty id leaves the filter out, which makes this the expanded search over all institutions.
  if (!institutionID.empty()) {
    query.emplace_back("filter", "last_known_institutions.id:" + institutionID);
  }
  return openAlexURL("/authors", std::move(query));
}

// The author at the person's stored OpenAlex id, when it still scores as
// the person; a failed lookup is left to the search.
std::optional<AuthorSearchResult> storedAuthor(Fetcher& fetcher, const Faculty& person,
                                               const scholarlyInstitutionContext& context) {
  std::string stored = trimSpace(person.Expertise.OpenAlexAuthorID);
  if (stored.empty()) return std::nullopt;
  oaAuthor author;
  if (!openAlexGet(fetcher, authorURL(stored), author) || author.ID.empty()) return std::nullopt;
  // The stored id is scored again against the person and context: 69 sends the person to the full
  // search, 70 keeps the author.
  AuthorIdentityScore scored = scoreAuthorIdentityForInstitution(person, author, context);
  if (scored.score < kDirectAcceptScore) return std::nullopt;
  return AuthorSearchResult{std::move(author), scored.score, std::move(scored.reasons), true, {}};
}

std::string noMatchDetail(const scholarlyInstitutionContext& context) {
  return "OpenAlex completed institution-filtered and expanded identity searches for " +
         scholarlyContextLabel(context) + " but no candidate met the confidence threshold";
}

}  // namespace

Result<scholarlyInstitutionContext> resolveOpenAlexInstitution(
    Fetcher& fetcher, const scholarlyInstitutionContext& context) {
  std::string name = trimSpace(context.Name);
  if (name.empty()) return fail("faculty hierarchy has no institution name");
  // Results of all queries are pooled and scored together afterwards, so a better hit from the
  // second query beats one from the first.
  InstitutionCandidates candidates;
  ErrorList errors;
  int completed = 0;
  for (const auto& query : institutionQueries(name)) {
    oaInstitutionList list;
    auto got = openAlexGet(
        fetcher, openAlexURL("/institutions", {{"search", query}, {"per_page", "25"}}), list);
    if (!got) {
      errors.add(got.error().text());
      continue;
    }
    ++completed;
    for (const auto& x : list.Results) candidates.add(x);
  }
  auto [best, score] = candidates.best(context);
  // A score of 68 attaches and 67 does not. A best candidate without an id is refused too, since
  // the author searches could not filter by it.
  if (best && !best->ID.empty() && score >= kInstitutionAttachScore) {
    scholarlyInstitutionContext resolved = context;
    resolved.OpenAlex = *best;
    return resolved;
  }
  // One answered query is enough to say that no candidate fitted, even if the other failed. The
  // look-up itself is reported as failed only when no query got an answer.
  if (completed > 0 || errors.empty()) {
    return fail(fmt::format("could not confidently resolve OpenAlex institution {}",
                            quoteText(context.Name)));
  }
  return fail(fmt::format("OpenAlex institution lookup failed for {}: {}", quoteText(context.Name),
                          errors.joined()));
}

std::vector<std::string> openAlexAuthorSearchURLsForInstitution(
    std::string_view name, const scholarlyInstitutionContext& context) {
  std::vector<std::string> variants = facultyNameVariants(name);
  std::string institutionID = oaID(context.OpenAlex.ID);
  std::vector<std::string> urls;
  auto addOnce = [&](std::string url) {
    if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(std::move(url));
  };
  // Filtered URLs must stay in front, because the caller stops at the first accepted author and
  // tells the kind of search by position. Three distinct variants give three filtered URLs and
  // then three unfiltered ones.
  if (!institutionID.empty()) {
    for (const auto& variant : variants) addOnce(authorSearchURL(variant, institutionID));
  }
  for (const auto& variant : variants) addOnce(authorSearchURL(variant, ""));
  return urls;
}

AuthorSearchResult searchAuthorForFacultyAtInstitution(Fetcher& fetcher, const Faculty& person,
                                                       const scholarlyInstitutionContext& context) {
  ErrorList errors;
  if (std::string orcid = facultyORCID(person); !orcid.empty()) {
    oaAuthor author;
    if (auto got = openAlexGet(fetcher, authorURL("orcid:" + orcid), author); !got) {
      errors.add("ORCID lookup: " + got.error().text());
    } else if (!author.ID.empty()) {
      // Even an ORCID hit has to score as this person. If it falls short, the name searches below
      // still run.
      AuthorIdentityScore scored = scoreAuthorIdentityForInstitution(person, author, context);
      if (scored.score >= kDirectAcceptScore) {
        scored.reasons.push_back("OpenAlex identity resolved by ORCID");
        return {std::move(author), scored.score, std::move(scored.reasons), true, {}};
      }
    }
  }
  std::vector<std::string> urls = openAlexAuthorSearchURLsForInstitution(person.Name, context);
  // The number of filtered URLs at the front of the list. This relies on the name variants being
  // distinct, as a repeated URL is added only once.
  std::size_t filtered = context.OpenAlex.ID.empty() ? 0 : facultyNameVariants(person.Name).size();
  std::vector<std::string> lastReasons;
  int completed = 0;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    oaAuthorList page;
    if (auto got = openAlexGet(fetcher, urls[i], page); !got) {
      errors.add(got.error().text());
      continue;
    }
    // Each page is judged by itself, and an accepted author ends the loop without a look at later
    // pages.
    AuthorPoolChoice choice = bestAuthorFromPoolForInstitution(person, page.Results, context);
    if (choice.accepted) {
      choice.reasons.push_back(i < filtered ? "OpenAlex author found in " +
                                                  trimSpace(context.Name) + "-filtered search"
                                            : "OpenAlex author found in expanded name search");
      return {std::move(choice.author), choice.score, std::move(choice.reasons), true, {}};
    }
    ++completed;
    // Only the reasons from the last answered page survive into a result without an author.
    lastReasons = std::move(choice.reasons);
  }
  AuthorSearchResult none{{}, 0, std::move(lastReasons), false, {}};
  // A single failed path, the ORCID look-up included, leaves open whether the author exists, so
  // the result carries an error even if other searches completed. The number in the message counts
  // name searches only.
  if (!errors.empty()) {
    none.error = Error(
        fmt::format("OpenAlex identity search incomplete for {} ({} search path(s) completed): {}",
                    person.Name, completed, errors.joined()));
  }
  return none;
}

Result<ExpertiseProfile> openAlexEvidenceForFacultyAtInstitution(
    Fetcher& fetcher, const Faculty& person, scholarlyInstitutionContext context) {
  // Checked up front because the steps below would hide it: institution and stored-id failures are
  // dropped, and the search would report a missing key as an incomplete search.
  if (trimSpace(fetcher.openAlexKey()).empty() && configuredOpenAlexKey().empty()) {
    return fail(errOpenAlexKeyRequired());
  }
  // A context that already has its institution is used as it is. If resolving fails, the error is
  // dropped and the search runs with unfiltered URLs only.
  if (context.OpenAlex.ID.empty()) {
    if (auto resolved = resolveOpenAlexInstitution(fetcher, context))
      context = std::move(*resolved);
  }
  std::optional<AuthorSearchResult> found = storedAuthor(fetcher, person, context);
  if (!found) {
    found = searchAuthorForFacultyAtInstitution(fetcher, person, context);
    // Must come before the no-match check, or an interrupted search would be reported as a person
    // without an author.
    if (found->error) return fail(*found->error);
  }
  if (!found->found || found->author.ID.empty()) {
    return fail(authorNoMatchError("OpenAlex", person.Name, noMatchDetail(context)));
  }
  auto works = worksForAuthor(fetcher, found->author.ID);
  // Without its works no profile is built, so a failed fetch never passes for an author with no
  // publications.
  if (!works) return fail(works.error());
  ExpertiseProfile profile =
      buildExpertiseProfile(found->author, found->score, found->reasons, *works);
  profile.OpenAlexValidatedAt = nowISO();
  return profile;
}

}  // namespace orvanta
