/*
 * Scans raw HTML for links with one regular expression instead of building a document tree, and
 * merges repeats by their resolved address. A map from address to list position lets a later,
 * longer text replace an earlier one without disturbing the order. A separate phrase test judges
 * link texts that the caller has already lower-cased.
 */
#include "sources/page_links.hpp"

#include <re2/re2.h>

#include <array>
#include <unordered_map>

#include "core/text.hpp"
#include "core/url.hpp"

namespace orvanta {
namespace {

// An anchor with a quoted address free of "#", and its text up to "</a>".
const RE2& anchorRE() {
  // The flag s lets the text run over line breaks, and the lazy (.*?) stops at the first closing
  // tag.
  static const RE2 re(R"re((?is)<a[^>]+href=["']([^"'#]+)["'][^>]*>(.*?)</a>)re");
  return re;
}

constexpr std::array<std::string_view, 18> kOpportunityPhrases = {
    "funding opportunity",
    "request for proposal",
    "request for proposals",
    "rfp",
    "solicitation",
    "broad agency announcement",
    " baa",
    "call for proposal",
    "call for applications",
    "notice of funding",
    "funding call",
    "apply now",
    "apply",
    "funding opportunity announcement",
    "foa",
    "nofo",
    "grant program",
    "research award",
};

}  // namespace

std::vector<AnchorPair> anchorPairs(std::string_view base, std::string_view page) {
  std::vector<AnchorPair> pairs;
  std::unordered_map<std::string, size_t> seen;  // address -> index in pairs
  re2::StringPiece rest(page.data(), page.size());
  re2::StringPiece href, text;
  while (RE2::FindAndConsume(&rest, anchorRE(), &href, &text)) {
    std::string url = absURL(base, std::string_view(href.data(), href.size()));
    if (!url.starts_with("http")) continue;
    std::string label = cleanText(std::string_view(text.data(), text.size()));
    // The key is copied from url, so url can still be moved into the new pair; pairs.size() is the
    // index that pair is about to get.
    auto [it, added] = seen.try_emplace(url, pairs.size());
    if (added) {
      pairs.push_back(AnchorPair{std::move(url), std::move(label)});
    } else if (label.size() > pairs[it->second].Label.size()) {
      pairs[it->second].Label = std::move(label);
    }
  }
  return pairs;
}

bool isOpportunityLabel(std::string_view text) {
  for (std::string_view phrase : kOpportunityPhrases)
    if (text.find(phrase) != std::string_view::npos) return true;
  return false;
}

}  // namespace orvanta
