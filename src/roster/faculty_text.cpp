/*
 * Classifies titles and reduces research text to topics joined with " | ". Both sanitisers strip
 * HTML, split into lines, collapse blanks and cut to a byte limit. User text loses only blank
 * lines on the way, while declared text is also filtered for navigation, contact details, titles
 * and repeats, and can be rejected as a whole. Phrase and marker lists are compared with
 * lower-cased text, so their entries must be lower case.
 */
#include "roster/faculty_text.hpp"

#include <fmt/format.h>

#include <unordered_set>
#include <vector>

#include "core/text.hpp"
#include "matching/text_model.hpp"
#include "roster/home_institution.hpp"

namespace orvanta {

namespace {

constexpr std::size_t kUserResearchBytes = 5000;
constexpr std::size_t kDeclaredResearchBytes = 1200;
constexpr std::size_t kResearchWithoutDomainBytes = 500;
constexpr std::string_view kJoin = " | ";

const std::vector<std::string>& navigationPhrases() {
  static const std::vector<std::string> phrases = {
      "skip to main content",
      fmt::format("search {}", home::kWebDomain),
      "about the college",
      "college leadership",
      "departments and divisions",
      "future students",
      "academic programs",
      "research facilitation office",
      "news & alumni",
      "support engineering",
      toLowerUnicode(home::kUniversityName),
      "privacy statement",
  };
  return phrases;
}

// Pieces of declared research that are contact details or links, not topics.
const std::vector<std::string>& contactMarkers() {
  // Both mail domains are needed: the "@" stands directly before the domain, so the shorter one is
  // not found inside an address of the centre.
  static const std::vector<std::string> markers = {
      fmt::format("@{}", home::kMailDomain),
      fmt::format("@{}", home::kAgCenterMailDomain),
      "phone",
      "office:",
      "fax",
      "curriculum vitae",
      "view bio",
      "linkedin",
      "google scholar",
      "contact information",
      "office hours",
  };
  return markers;
}

// Splits at "\n" (and drops "\r"), one entry per line.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  // The "<=" lets the text after the last break through, even when it is empty: "a\n" gives "a"
  // and "". The callers skip empty lines and erase "\r" beforehand. The views point into text,
  // which must outlive them.
  while (from <= text.size()) {
    std::size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) nl = text.size();
    out.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  return out;
}

std::string replaceAllOf(std::string text, std::string_view from, std::string_view to) {
  // Moving past the inserted text keeps it from being searched again. from must not be empty, or
  // the loop would never end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string joinPieces(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (!out.empty()) out += kJoin;
    out += piece;
  }
  return out;
}

// The topic pieces of declared research, in order, without contact lines,
// job titles and repeats (compared in lower case).
std::vector<std::string> declaredTopics(std::string_view plain) {
  // Separators count only with their blanks: "a; b" becomes two topics, "a;b" stays one.
  std::string split = replaceAllOf(replaceAllOf(std::string(plain), " | ", "\n"), "; ", "\n");
  std::erase(split, '\r');
  std::vector<std::string> kept;
  std::unordered_set<std::string> seen;
  for (std::string_view line : lines(split)) {
    std::string piece = collapseSpace(line);
    if (piece.empty()) continue;
    std::string lower = toLowerUnicode(piece);
    if (containsAny(lower, contactMarkers()) || isTitleLine(piece)) continue;
    // The first spelling is kept: "Robotics; robotics" gives "Robotics". This comes after the
    // marker test because it moves lower away.
    if (!seen.insert(std::move(lower)).second) continue;
    kept.push_back(std::move(piece));
  }
  return kept;
}

}  // namespace

// The order decides mixed titles: "Adjunct Instructor" is "adjunct", not "teaching". A blank or
// unknown title is "faculty".
std::string classifyRole(std::string_view title) {
  std::string lower = toLowerUnicode(stripHTML(title));
  if (lower.find("emeritus") != std::string::npos) return "emeritus";
  if (lower.find("adjunct") != std::string::npos) return "adjunct";
  if (containsAny(lower, {"instructor", "lecturer", "teaching faculty"})) return "teaching";
  return "faculty";
}

bool isTitleLine(std::string_view line) {
  return containsAny(toLowerUnicode(line), {"professor", "chair", "director",
                                            "professional in residence", "instructor", "lecturer"});
}

bool looksLikeQRUNavigationBlob(std::string_view text) {
  std::string flat = toLowerUnicode(collapseSpace(stripHTML(text)));
  if (flat.empty()) return false;
  int found = 0;
  for (const auto& phrase : navigationPhrases()) {
    // A phrase counts once however often it occurs. The search phrase scores two, since the
    // university's lower-cased name is part of the domain in it.
    if (flat.find(phrase) != std::string::npos && ++found >= 3) return true;
  }
  return false;
}

std::string sanitizeUserResearch(std::string_view text) {
  std::string plain = trimSpace(stripHTML(text));
  std::erase(plain, '\r');
  std::vector<std::string> kept;
  for (std::string_view line : lines(plain)) {
    std::string piece = collapseSpace(line);
    if (!piece.empty()) kept.push_back(std::move(piece));
  }
  // Trimmed after the cut, which can end on a blank of the separator.
  return trimSpace(cutToBytes(joinPieces(kept), kUserResearchBytes));
}

std::string sanitizeDeclaredResearch(std::string_view text) {
  if (looksLikeQRUNavigationBlob(text)) return "";
  std::string plain = trimSpace(stripHTML(text));
  if (plain.empty()) return "";
  std::string joined = joinPieces(declaredTopics(plain));
  if (looksLikeQRUNavigationBlob(joined)) return "";
  std::string cut = cutToBytes(joined, kDeclaredResearchBytes);
  // Measured after the cut but before trimming; exactly 500 bytes still pass without a domain. A
  // domain named only beyond the first 1200 bytes does not count.
  bool needsDomain = cut.size() > kResearchWithoutDomainBytes;
  cut = trimSpace(cut);
  if (needsDomain && domainHits(cut).empty()) return "";
  return cut;
}

}  // namespace orvanta
