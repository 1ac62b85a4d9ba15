/*
 * Reduces the loosely written fields of a record to keys, so that differences of case, outer
 * spaces or an NSF prefix do not keep two records apart. Each key is computed from the arguments
 * and nothing is cached. Titles take the longest path: titleTokenSet sorts and deduplicates the
 * tokens, and the signature, sharedCount and the similarity functions rely on that form.
 */
#include "refresh/fusion_keys.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <unordered_set>

#include "core/text.hpp"
#include "matching/text_model.hpp"

namespace orvanta {
namespace {

void dropPrefix(std::string_view& s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.remove_prefix(prefix.size());
}

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The word bounded on each side by the text's end or a byte that is not an
// ASCII letter, digit or underscore.
bool containsWord(std::string_view text, std::string_view word) {
  // The search resumes one byte after a rejected hit, so "nsfx nsf" is still accepted through its
  // second occurrence.
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const auto end = at + word.size();
    const bool openLeft = at == 0 || !isWordByte(text[at - 1]);
    const bool openRight = end == text.size() || !isWordByte(text[end]);
    if (openLeft && openRight) return true;
  }
  return false;
}

std::string sourceKey(const SourceRef& ref) {
  std::string key = toLowerUnicode(trimSpace(ref.Source));
  // A named source counts once however many URLs it has; the URL stands in only where the source
  // is blank.
  return key.empty() ? normURL(ref.URL) : key;
}

}  // namespace

std::string cleanOppNum(std::string_view number) {
  const std::string upper = toUpperUnicode(trimSpace(number));
  std::string_view rest = upper;
  // Upper-casing has to come first, since the prefixes are matched byte for byte. rest is a view
  // into upper, which must stay unchanged until norm has run.
  dropPrefix(rest, "NSF ");
  dropPrefix(rest, "NSF-");
  return norm(rest);
}

std::string normURL(std::string_view url) {
  std::string s = trimSpace(toLowerUnicode(url));
  if (s.ends_with('/')) s.pop_back();
  if (auto q = s.find('?'); q != std::string::npos) s.resize(q);
  return s;
}

std::string sponsorFamily(const Opportunity& o) {
  // The space keeps the sponsor's last word and the agency's first apart for the whole-word test.
  const std::string text = toLowerUnicode(o.Sponsor + " " + o.Agency);
  if (text.find("national science foundation") != std::string::npos || containsWord(text, "nsf")) {
    return "nsf";
  }
  return norm(o.Sponsor);
}

TitleTokenSet titleTokenSet(std::string_view title) {
  TitleTokenSet set = tokenSequence(title);
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

std::string titleSetSignature(const TitleTokenSet& set) {
  std::string sig;
  for (const std::string& token : set) {
    // Without the separator the sets {"ab", "c"} and {"a", "bc"} would give one signature.
    if (!sig.empty()) sig.push_back('\x1f');
    sig += token;
  }
  return sig;
}

std::int64_t uniqueSourceCount(std::span<const SourceRef> refs) {
  std::unordered_set<std::string> keys;
  for (const SourceRef& ref : refs) {
    if (std::string key = sourceKey(ref); !key.empty()) keys.insert(std::move(key));
  }
  return static_cast<std::int64_t>(keys.size());
}

std::int64_t duplicateCountOf(std::span<const SourceRef> refs) {
  return std::max<std::int64_t>(1, uniqueSourceCount(refs));
}

bool nearEqualTitleSets(std::size_t shared, std::size_t sizeA, std::size_t sizeB) {
  if (sizeA == 0 || sizeB == 0) return false;
  // Sets of 10 and 9 tokens sharing 9 have a union of 10, and 90 >= 90 passes; two sets of 10
  // sharing 9 have a union of 11, and 90 >= 99 fails. shared must not exceed either size, as the
  // subtraction is unsigned.
  return 10 * shared >= 9 * (sizeA + sizeB - shared);
}

double titleSetSimilarity(const TitleTokenSet& a, const TitleTokenSet& b) {
  if (a.empty() || b.empty()) return 0;
  const std::size_t shared = sharedCount(a, b);
  return static_cast<double>(shared) / static_cast<double>(a.size() + b.size() - shared);
}

double titleSimilarity(std::string_view a, std::string_view b) {
  return titleSetSimilarity(titleTokenSet(a), titleTokenSet(b));
}

bool deadlineCompatible(const Opportunity& a, const Opportunity& b) {
  return a.FullDeadline.empty() || b.FullDeadline.empty() || a.FullDeadline == b.FullDeadline;
}

}  // namespace orvanta
