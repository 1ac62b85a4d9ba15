/*
 * Brings names and ORCIDs into comparable forms and scores how well two names fit. Names are split
 * into normalized words, then the last word decides whether there is a fit at all, and the first
 * and middle words decide how good it is. The variants let a nickname in parentheses be compared
 * as a first name of its own.
 */
#include "expertise/author_names.hpp"

#include <algorithm>
#include <set>

#include "core/text.hpp"
#include "roster/faculty_identity.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kORCIDSecurePrefix = "https://orcid.org/";
constexpr std::string_view kORCIDPlainPrefix = "http://orcid.org/";

// The middle words of a name: every word but the first and the last.
std::vector<std::string> middleWords(const std::vector<std::string>& parts) {
  if (parts.size() < 3) return {};
  return {parts.begin() + 1, parts.end() - 1};
}

int firstWordScore(const std::string& a, const std::string& b) {
  if (a == b) return 42;
  if (!a.empty() && !b.empty() && a.front() == b.front()) return 34;
  return 24;
}

void stripPrefix(std::string& s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.erase(0, prefix.size());
}

}  // namespace

std::vector<std::string> nameParts(std::string_view name) { return splitWords(normPersonName(name)); }

int authorNameScore(std::string_view personName, std::string_view candidateName) {
  return authorNameScoreOfParts(nameParts(personName), nameParts(candidateName));
}

int authorNameScoreOfParts(const std::vector<std::string>& pa, const std::vector<std::string>& pb) {
  // Two blank names are no evidence of one person.
  if (pa.empty() || pb.empty()) return 0;
  // One-word names must be equal as a whole; a lone word is not matched against the surname of a
  // longer name.
  if (pa.size() < 2 || pb.size() < 2) return pa == pb ? 45 : 0;
  if (pa == pb) return 50;
  if (pa.back() != pb.back()) return 0;
  int score = firstWordScore(pa.front(), pb.front());
  std::vector<std::string> personMiddle = middleWords(pa);
  std::set<std::string> shared(personMiddle.begin(), personMiddle.end());
  for (const auto& word : middleWords(pb)) {
    if (shared.contains(word)) score += 3;
  }
  // The cap keeps differing names below the 50 of identical ones. For "j paul reed" and "john paul
  // reed" the score is 34 for the initial plus 3 for the middle word, 37.
  return std::min(score, 48);
}

std::vector<std::string> facultyNameVariants(std::string_view name) {
  std::string trimmed = trimSpace(name);
  if (trimmed.empty()) return {};
  std::vector<std::string> variants{trimmed};
  std::size_t open = trimmed.find('(');
  // Without an opening parenthesis, close takes over npos, so the single check below covers both a
  // missing and an unclosed one.
  std::size_t close = open == std::string::npos ? open : trimmed.find(')', open + 1);
  if (close != std::string::npos) {
    std::string nickname = trimSpace(trimmed.substr(open + 1, close - open - 1));
    std::string formal = collapseSpace(trimmed.substr(0, open) + " " + trimmed.substr(close + 1));
    if (!formal.empty()) variants.push_back(formal);
    std::vector<std::string> formalWords = splitWords(formal);
    // The nickname borrows the last word of the formal name, so that name needs a first word
    // besides it.
    if (!nickname.empty() && formalWords.size() >= 2) {
      variants.push_back(nickname + " " + formalWords.back());
    }
  }
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const auto& variant : variants) {
    std::string key = normPersonName(variant);
    // Compared in normalized form but kept as written; the first of equal forms stays, so the full
    // name leads the list.
    if (key.empty() || !seen.insert(key).second) continue;
    kept.push_back(trimSpace(variant));
  }
  return kept;
}

std::string normalizeORCIDValue(std::string_view orcid) {
  // Lower case comes first, so that a prefix written in capitals is removed too.
  std::string s = toLowerUnicode(trimSpace(orcid));
  stripPrefix(s, kORCIDSecurePrefix);
  stripPrefix(s, kORCIDPlainPrefix);
  return trimSpace(s);
}

std::string withoutORCIDPrefix(std::string_view orcid) {
  std::string s(orcid);
  stripPrefix(s, kORCIDSecurePrefix);
  stripPrefix(s, kORCIDPlainPrefix);
  return s;
}

std::string facultyORCID(const Faculty& person) {
  return withoutORCIDPrefix(trimSpace(person.Expertise.ORCID));
}

}  // namespace orvanta
