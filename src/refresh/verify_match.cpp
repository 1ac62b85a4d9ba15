// The pure side of verification: laying a confirming record over the stored
// one, and finding the record and the source row that stand for a target.

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "matching/fingerprints.hpp"
#include "refresh/fusion.hpp"
#include "refresh/fusion_keys.hpp"
#include "refresh/history.hpp"
#include "refresh/verify.hpp"

namespace orvanta {
namespace {

// The descriptive texts a confirming record may replace. Everything else of
// the stored record (identity, first sighting, the user's marks and tags, the
// verification, history and match results) is never written by the overlay.
constexpr std::array kOverlaidTexts = {
    &Opportunity::Title,
    &Opportunity::Sponsor,
    &Opportunity::Agency,
    &Opportunity::SourceClass,
    &Opportunity::OpportunityType,
    &Opportunity::Number,
    &Opportunity::Status,
    &Opportunity::URL,
    &Opportunity::Synopsis,
    &Opportunity::Eligibility,
    &Opportunity::Directorate,
    &Opportunity::PostedDate,
    &Opportunity::FullDeadline,
    &Opportunity::PreliminaryType,
    &Opportunity::PreliminaryDeadline,
    &Opportunity::NextActionDate,
    &Opportunity::NextActionLabel,
};

// The array type is deduced from its entries, which must all have one member type, so the number
// members need a list apart from the texts. A descriptive member in neither list is not overlaid.
constexpr std::array kOverlaidAmounts = {
    &Opportunity::AwardFloor,
    &Opportunity::AwardCeiling,
    &Opportunity::ProgramFunding,
    &Opportunity::ExpectedAwards,
};

// A blank or zero value in the confirming record means "not stated", so it
// never erases what is stored; flags are only ever raised.
void overlayDescription(Opportunity& dst, const Opportunity& src) {
  // The blank test trims, but the value is copied as it stands, with any outer spaces.
  for (auto member : kOverlaidTexts) {
    if (!trimSpaceView(src.*member).empty()) dst.*member = src.*member;
  }
  // With a stored ceiling of 500000, an incoming 0 leaves it alone and an incoming 750000 replaces
  // it.
  for (auto member : kOverlaidAmounts) {
    if (src.*member > 0) dst.*member = src.*member;
  }
  dst.PreliminaryRequired = dst.PreliminaryRequired || src.PreliminaryRequired;
  dst.Rolling = dst.Rolling || src.Rolling;
}

void uniteReferences(Opportunity& dst, const Opportunity& src) {
  // Without incoming references the stored list and its DuplicateCount stay as they are. Otherwise
  // the count is taken from the united list, so it has to follow the merge.
  if (src.SourceRefs.empty()) return;
  dst.SourceRefs = mergeRefs(dst.SourceRefs, src.SourceRefs);
  dst.DuplicateCount = uniqueSourceCount(dst.SourceRefs);
}

bool materialOverlay(const Opportunity& before, const Opportunity& after) {
  // The fingerprint comparison catches changes to what matching reads that materialChanged does
  // not report; it is computed only when materialChanged says no.
  return materialChanged(before, after) || opportunityMatchingMaterialFingerprint(before) !=
                                               opportunityMatchingMaterialFingerprint(after);
}

// Simple lower-case mapping on both sides, after trimming.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  return toLowerUnicode(trimSpaceView(a)) == toLowerUnicode(trimSpaceView(b));
}

// The wanted URL must already be in normalizeURL form, because only the record's own side is
// normalized here.
bool hasURL(const Opportunity& o, std::string_view wanted) {
  if (normalizeURL(o.URL) == wanted) return true;
  return std::ranges::any_of(o.SourceRefs,
                             [&](const SourceRef& ref) { return normalizeURL(ref.URL) == wanted; });
}

bool sameNumberOrURL(const Opportunity& candidate, std::string_view number, std::string_view url) {
  // The caller passes the number through norm and the URL through normalizeURL. An empty one
  // switches its test off, so two records that both lack a number do not match on that.
  return (!number.empty() && norm(candidate.Number) == number) ||
         (!url.empty() && hasURL(candidate, url));
}

bool collectsByName(const Opportunity& target, const SourceHealth& row) {
  if (sameNameIgnoringCase(target.Sponsor, row.Name)) return true;
  if (sameNameIgnoringCase(target.Agency, row.Name)) return true;
  return std::ranges::any_of(target.SourceRefs, [&](const SourceRef& ref) {
    return sameNameIgnoringCase(ref.Source, row.Name);
  });
}

std::string stripClosingSlashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  // The root path "/" becomes empty, so a site's address compares equal with and without its
  // closing slash.
  return std::string(text);
}

}  // namespace

bool applyVerifiedOpportunityData(Opportunity& dst, const Opportunity& src) {
  // The overlay writes into dst in place, so the old state has to be copied first for the
  // comparison below.
  const Opportunity before = dst;
  overlayDescription(dst, src);
  uniteReferences(dst, src);
  // LastSeen is stamped on every confirmation, even when no value changed, while ChangedAt waits
  // for a material change.
  dst.LastSeen = nowISO();
  const bool material = materialOverlay(before, dst);
  if (material) {
    dst.ChangedAt = nowISO();
    // Clearing the fingerprint drops the mark that ties the stored match results to the old
    // content; the results themselves stay.
    dst.MatchFingerprint.clear();
  }
  return material;
}

const Opportunity* bestVerificationCandidate(const Opportunity& target,
                                             std::span<const Opportunity> candidates) {
  const std::string number = norm(target.Number);
  const std::string url = normalizeURL(target.URL);
  // All candidates are tried by number and URL before any is tried by the fusion's rule, so an
  // exact hit late in the list beats a looser one near its start. The returned pointer points into
  // the caller's span and lives no longer than it.
  for (const Opportunity& candidate : candidates) {
    if (sameNumberOrURL(candidate, number, url)) return &candidate;
  }
  for (const Opportunity& candidate : candidates) {
    if (sameOpportunity(target, candidate).same) return &candidate;
  }
  return nullptr;
}

const SourceHealth* sourceHealthForOpportunity(const Opportunity& target,
                                               std::span<const SourceHealth> sources) {
  const bool byHost = !normalizeURL(target.URL).empty();
  const std::string targetHost = urlHost(target.URL);
  // Name and host are tested row by row, so row order decides: an earlier row that shares only the
  // host is chosen before a later one that matches by name. The check for an empty host keeps two
  // addresses without a host from counting as the same site.
  for (const SourceHealth& row : sources) {
    if (collectsByName(target, row)) return &row;
    if (byHost && !targetHost.empty() && urlHost(row.URL) == targetHost) return &row;
  }
  return nullptr;
}

std::string normalizeURL(std::string_view text) {
  const std::string_view trimmed = trimSpaceView(text);
  auto url = parseURL(trimmed);
  if (!url || url->host.empty()) return stripClosingSlashes(trimmed);
  std::string host = url->port.empty() ? url->host : url->host + ":" + url->port;
  return toLowerUnicode(url->scheme + "://" + host + stripClosingSlashes(url->path));
}

}  // namespace orvanta
