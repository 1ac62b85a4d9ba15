#pragma once

// The 14-day cache of the per-person NSF query results of large rosters,
// funded_project_cache/nsf_external_pi.json in the data folder. It is valid
// only for the roster it was written for.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/state.hpp"
#include "json/field_table.hpp"

namespace orvanta {

struct nsfExternalPICache {
  std::int64_t Version = 0;
  std::string CheckedAt{};
  std::string FacultyFingerprint{};
  List<FundedProject> Projects{};
};

inline constexpr auto jsonFields(json::Tag<nsfExternalPICache>) {
  using R = nsfExternalPICache;
  using json::field;
  return std::tuple{field("version", &R::Version), field("checkedAt", &R::CheckedAt),
                    field("facultyFingerprint", &R::FacultyFingerprint),
                    field("projects", &R::Projects)};
}

// 5: the cache holds every record the person queries found, the home
// university's too; a version 4 file lacks those and is not used.
inline constexpr std::int64_t kNSFExternalPICacheVersion = 5;

// The folder and file inside a data folder; an empty one is resolved afresh
// (resolveDataDirectory) at each use.
std::string fundedProjectCacheDir(const std::string& dataDir = {});
std::string nsfExternalPICachePath(const std::string& dataDir = {});

// stableID of the people's identity lines (id, college, department, name,
// e-mail), sorted: research texts do not change it.
std::string facultyIdentityFingerprint(const std::vector<Faculty>& people);

struct LoadedNSFCache {
  nsfExternalPICache cache;
  bool fresh = false;
};

// The cache of this roster; nothing when missing, unreadable, of another
// version or another roster. Fresh when written within 14 days; a stamp in
// the future is stale (a clock set back must not keep it fresh).
std::optional<LoadedNSFCache> loadNSFExternalPICache(const std::vector<Faculty>& people,
                                                     const std::string& dataDir = {});
// Writes every record the person queries found, so that a refresh reusing
// the cache yields what the queries did (an award only a person's query finds
// may be the home university's); failures are ignored.
void saveNSFExternalPICache(const std::vector<Faculty>& people,
                            const std::vector<FundedProject>& projects,
                            const std::string& dataDir = {});

}  // namespace orvanta
