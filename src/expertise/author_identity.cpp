/*
 * Picks the OpenAlex author who best fits a person and says whether the fit is strong enough to
 * accept. The pool choice drops candidates with another surname, scores the rest and compares the
 * best with the second best. A score is the sum of name, affiliation, ORCID, topic and output
 * points, held within 0 to 100, with the reasons gathered on the way. The name is scored first
 * because it also decides whether the roster's own link to the institution may count in place of
 * an affiliation.
 */
#include "expertise/author_identity.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/text.hpp"
#include "expertise/author_names.hpp"
#include "matching/text_model.hpp"

namespace orvanta {
namespace {

constexpr std::size_t kCompatibilityTopics = 20;
constexpr int kAcceptScore = 78;
constexpr int kAcceptLead = 7;
constexpr int kAcceptAlone = 94;

std::vector<std::string> candidateNames(const oaAuthor& author) {
  std::vector<std::string> names{author.DisplayName};
  names.insert(names.end(), author.DisplayNameAlternatives.begin(),
               author.DisplayNameAlternatives.end());
  return names;
}

// A set, so a word repeated within one text counts once.
std::set<std::string> tokenSet(std::string_view text) {
  std::vector<std::string> tokens = tokenSequence(text);
  return {tokens.begin(), tokens.end()};
}

std::string joinBlank(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) out += ' ';
    out += part;
    first = false;
  }
  return out;
}

// The institution the score names: the context's name, else its resolved
// OpenAlex institution's.
std::string contextDisplayName(const scholarlyInstitutionContext& context) {
  std::string name = trimSpace(context.Name);
  return name.empty() ? trimSpace(context.OpenAlex.DisplayName) : name;
}

// Adds the affiliation points: the context's own institution, the home
// family, or (for a near-exact name only) the roster's anchor.
void addInstitutionEvidence(const Faculty& person, const oaAuthor& author,
                            const scholarlyInstitutionContext& context, int name,
                            AuthorIdentityScore& out) {
  // The branches exclude each other, so affiliation adds 40, 34 or the anchor's 20 or 22, never a
  // sum of them. The anchor speaks for the person and not for the candidate, hence the high name
  // score it asks for.
  if (authorAtScholarlyInstitution(author, context)) {
    out.score += 40;
    out.reasons.push_back("OpenAlex affiliation resolves to " + contextDisplayName(context));
  } else if (isQRUMainContext(context) && authorAtQRUFamily(author)) {
    out.score += 34;
    out.reasons.push_back(
        "OpenAlex affiliation resolves to the QRU institutional family (including QRU "
        "Agricultural Center)");
  } else if (name >= 45) {
    InstitutionAnchor anchor = facultyInstitutionAnchor(person, context);
    if (anchor.points > 0) {
      out.score += anchor.points;
      out.reasons.push_back(anchor.reason + "; current OpenAlex affiliation may lag the roster");
    }
  }
}

void addORCIDEvidence(const Faculty& person, const oaAuthor& author, AuthorIdentityScore& out) {
  std::string mine = facultyORCID(person);
  // A missing ORCID on either side says nothing and leaves the score alone; two different ones
  // cost as much as a match earns.
  if (mine.empty() || trimSpace(author.ORCID).empty()) return;
  if (toLowerUnicode(mine) == normalizeORCIDValue(author.ORCID)) {
    out.score += 35;
    out.reasons.push_back("ORCID match");
  } else {
    out.score -= 35;
  }
}

int outputPoints(std::int64_t worksCount) {
  if (worksCount <= 0) return 0;
  // The logarithm is cut to a whole number: 1 work gives 0, 10 works give 2 (ln 11 is about 2.4),
  // and from 148 works on it is the full 5.
  return std::min(5, static_cast<int>(std::log1p(static_cast<double>(worksCount))));
}

}  // namespace

int openAlexCandidateNameScore(const Faculty& person, const oaAuthor& author) {
  int best = 0;
  for (const auto& variant : facultyNameVariants(person.Name)) {
    for (const auto& name : candidateNames(author)) {
      best = std::max(best, authorNameScore(variant, name));
    }
  }
  return best;
}

bool openAlexCandidateSurnameMatch(const Faculty& person, const oaAuthor& author) {
  for (const auto& variant : facultyNameVariants(person.Name)) {
    std::vector<std::string> mine = nameParts(variant);
    // A single word cannot be told to be a surname, so one-word names do not pass this gate, even
    // when they are equal.
    if (mine.size() < 2) continue;
    for (const auto& name : candidateNames(author)) {
      std::vector<std::string> theirs = nameParts(name);
      if (theirs.size() >= 2 && theirs.back() == mine.back()) return true;
    }
  }
  return false;
}

int authorResearchCompatibility(const oaAuthor& author, const Faculty& person,
                                const scholarlyInstitutionContext& context) {
  std::string hint =
      trimSpace(joinBlank({context.DepartmentName, context.CollegeName, person.Research}));
  if (hint.empty() || author.Topics.empty()) return 0;
  std::set<std::string> terms = tokenSet(hint);
  int hits = 0;
  std::size_t n = std::min(author.Topics.size(), kCompatibilityTopics);
  for (std::size_t i = 0; i < n; ++i) {
    const oaTopic& t = author.Topics[i];
    std::set<std::string> topicTerms = tokenSet(joinBlank(
        {t.DisplayName, t.Subfield.DisplayName, t.Field.DisplayName, t.Domain.DisplayName}));
    // A term counts again in each topic that has it: one term found in three topics makes 3 hits
    // and 6 points. Eight hits reach the cap of 16.
    for (const auto& term : terms) hits += topicTerms.contains(term) ? 1 : 0;
  }
  return std::min(16, 2 * hits);
}

InstitutionAnchor facultyInstitutionAnchor(const Faculty& person,
                                           const scholarlyInstitutionContext& context) {
  std::string root = trimSpace(context.RootURL);
  if (root.empty()) return {};
  std::string name = trimSpace(context.Name);
  // The profile page is tried before the source page; either one gives the same 22 points and ends
  // the search before the mail address is looked at.
  for (const std::string* url : {&person.ProfileURL, &person.SourceURL}) {
    if (!trimSpace(*url).empty() && sameHostFamily(*url, root)) {
      return {22, "ORVANTA profile URL is hosted by " + name};
    }
  }
  std::string email = trimSpace(person.Email);
  std::size_t at = email.rfind('@');
  if (at == std::string::npos) return {};
  std::string domain = trimSpace(email.substr(at + 1));
  // The domain is turned into a URL because it is compared with the institution's root URL.
  if (!domain.empty() && sameHostFamily("https://" + domain, root)) {
    return {20, "ORVANTA faculty email domain matches " + name};
  }
  return {};
}

// Adds up the evidence, for example 50 for the same name, 40 for the affiliation, 6 for three
// topic hits and 2 for ten works, which makes 98. An ORCID match on top would give 133, held to
// 100; a name score of 24 with a different ORCID and nothing else would give -11, held to 0.
AuthorIdentityScore scoreAuthorIdentityForInstitution(const Faculty& person, const oaAuthor& author,
                                                      const scholarlyInstitutionContext& context) {
  AuthorIdentityScore out;
  int name = openAlexCandidateNameScore(person, author);
  out.score = name;
  if (name >= 45) {
    out.reasons.push_back("exact/near-exact scholarly author name");
  } else if (name >= 30) {
    out.reasons.push_back("first/last-name bibliographic match");
  }
  addInstitutionEvidence(person, author, context, name, out);
  addORCIDEvidence(person, author, out);
  if (int fit = authorResearchCompatibility(author, person, context); fit > 0) {
    out.score += fit;
    out.reasons.push_back(
        "publication topics are compatible with department/imported research evidence");
  }
  out.score += outputPoints(author.WorksCount);
  out.score = std::clamp(out.score, 0, 100);
  return out;
}

AuthorPoolChoice bestAuthorFromPoolForInstitution(const Faculty& person,
                                                  const std::vector<oaAuthor>& pool,
                                                  const scholarlyInstitutionContext& context) {
  AuthorPoolChoice best;
  // Scores are never below 0, so -1 means that no second candidate was scored. The first candidate
  // beats the initial -1 of best.score and leaves this at -1.
  int runnerUp = -1;
  for (const auto& candidate : pool) {
    if (!openAlexCandidateSurnameMatch(person, candidate)) continue;
    AuthorIdentityScore scored = scoreAuthorIdentityForInstitution(person, candidate, context);
    if (scored.score > best.score) {
      // The beaten best becomes the runner-up. It is at least as high as the old runner-up, so no
      // max is needed. A tie goes to the other branch: the earlier candidate stays, with a lead of
      // 0.
      runnerUp = best.score;
      best.author = candidate;
      best.score = scored.score;
      best.reasons = std::move(scored.reasons);
    } else {
      runnerUp = std::max(runnerUp, scored.score);
    }
  }
  // With 85 and 80 the lead of 5 is too small and the choice is refused; 87 and 80 pass, and so do
  // 95 and 93, as 95 needs no lead. A refused choice still carries its author, score and reasons,
  // so callers must check accepted.
  best.accepted =
      best.score >= kAcceptScore &&
      (runnerUp == -1 || best.score - runnerUp >= kAcceptLead || best.score >= kAcceptAlone);
  return best;
}

}  // namespace orvanta
