/*
 * Keeps the records found by the per-person NSF queries in one JSON file, so that a refresh can
 * skip those queries for a while. Saving stamps the file with the format version, the time and a
 * fingerprint of the roster. Loading recomputes the fingerprint and rejects a file that differs in
 * it or in the version, then reports separately whether the stamp is still fresh.
 */
#include "funding/nsf_pi_cache.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

#include "core/clock.hpp"
#include "core/data_dir.hpp"
#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "json/indent.hpp"

namespace orvanta {
namespace {

constexpr auto kFreshFor = std::chrono::days(14);

// Case and outer spaces of name and e-mail do not count, but a move to another college or
// department changes the line and so discards the cache.
std::string identityLine(const Faculty& p) {
  return p.ID + "|" + p.CollegeID + "|" + p.DepartmentID + "|" + toLowerUnicode(trimSpace(p.Name)) +
         "|" + toLowerUnicode(trimSpace(p.Email));
}

bool freshStamp(std::string_view checkedAt) {
  auto at = parseISOTimestamp(checkedAt);
  // The epoch stands for a stamp that gives no time, and is not fresh.
  if (at == std::chrono::sys_seconds{}) return false;
  auto age = wholeSeconds(clock::now()) - at;
  return age >= decltype(age)::zero() && age <= kFreshFor;
}

}  // namespace

std::string fundedProjectCacheDir(const std::string& dataDir) {
  return (dataDir.empty() ? resolveDataDirectory().dataDir : dataDir) + "/funded_project_cache";
}

std::string nsfExternalPICachePath(const std::string& dataDir) {
  return fundedProjectCacheDir(dataDir) + "/nsf_external_pi.json";
}

std::string facultyIdentityFingerprint(const std::vector<Faculty>& people) {
  std::vector<std::string> lines;
  lines.reserve(people.size());
  for (const Faculty& p : people) lines.push_back(identityLine(p));
  // Sorting makes the fingerprint independent of the roster's order, so reordering people keeps
  // the cache.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return stableID({std::string_view(text)});
}

// An expired cache of the right roster is still returned, with fresh false; the caller must check
// the flag before using the records.
std::optional<LoadedNSFCache> loadNSFExternalPICache(const std::vector<Faculty>& people,
                                                     const std::string& dataDir) {
  (void)makeFolders(fundedProjectCacheDir(dataDir));
  std::ifstream in(nsfExternalPICachePath(dataDir), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto cache = json::decodeJSON<nsfExternalPICache>(text);
  if (!cache || cache->Version != kNSFExternalPICacheVersion ||
      cache->FacultyFingerprint != facultyIdentityFingerprint(people)) {
    return std::nullopt;
  }
  // Read before the cache is moved into the result, which may leave CheckedAt empty.
  bool fresh = freshStamp(cache->CheckedAt);
  return LoadedNSFCache{std::move(*cache), fresh};
}

void saveNSFExternalPICache(const std::vector<Faculty>& people,
                            const std::vector<FundedProject>& projects,
                            const std::string& dataDir) {
  nsfExternalPICache cache{kNSFExternalPICacheVersion, nowISO(), facultyIdentityFingerprint(people),
                           List<FundedProject>::emptyValue()};
  cache.Projects.assign(projects.begin(), projects.end());
  (void)writeFileDurably(fundedProjectCacheDir(dataDir), nsfExternalPICachePath(dataDir),
                         json::indentJSON(json::encodeJSON(cache)));
}

}  // namespace orvanta
