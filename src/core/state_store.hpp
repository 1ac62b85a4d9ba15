#pragma once

// Reading, repairing, merging and durably writing the state file.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/app.hpp"
#include "core/error.hpp"
#include "core/state.hpp"

namespace orvanta {

using HashedStrings = std::unordered_set<std::string>;

// ---- the state file

// What reading the state file gave: a usable state, no file, or a file that
// exists but yields no usable state (problem says why).
struct StateFileRead {
  enum class Outcome { Usable, Missing, Unusable };
  Outcome outcome = Outcome::Missing;
  State state;
  std::string problem;
};

StateFileRead readStateFile(const std::string& path);

// Renames an unusable state file to "<path>.unreadable-<local time stamp>"
// (a free name), so that the defaults never overwrite it. Returns the new path.
Result<std::string> keepStateFileAside(const std::string& path);

// Copies the state file to "<path>.from-<label>" (a free name; the label is
// cut to 64 characters and anything but letters, digits, ".", "-" and "_"
// becomes "_", so that text from the file never leaves the folder). Returns
// the copy's path.
Result<std::string> keepStateFileCopy(const std::string& path, std::string_view label);

// The template of the temporary file a write of path goes through: path,
// ".tmp-" and six characters that mkostemp fills in.
std::string tempFileTemplate(std::string_view path);

// Whether fileName is a temporary file this program left behind while
// writing the file named target (in the same folder): target + ".tmp-" and
// six letters or digits, or target + ".tmp", the fixed name of earlier
// versions.
bool isLeftoverTempFile(std::string_view fileName, std::string_view target);

// Removes from dir the leftover temporary files of the named files (a crash
// during a write leaves them). Returns how many were removed.
std::size_t removeLeftoverTempFiles(const std::string& dir,
                                    std::initializer_list<std::string_view> targets);

// The whole file, with spare capacity for decoding it in place.
Result<std::string> readWholeFile(const std::string& path);

// Writes the content of a file to its descriptor (tmp names it in errors).
using FileFiller = std::function<Status(int fd, const std::string& tmp)>;

// Writes the file at path durably and atomically: a unique temporary file in
// the same folder (created with its parents, mode 0755) holding bytes,
// synced, mode 0644, renamed over path, then the folder synced. The rename is
// the commit point: a failure before it leaves the previous file and no
// temporary file behind and is returned; from it on the file is in place, and
// a folder that cannot be synced afterwards is logged, not returned.
Status writeFileDurably(const std::string& dir, const std::string& path, std::string_view bytes);

// The first half of writeFileDurably, for a file that may take its place
// only once something else succeeded: the temporary file beside path, filled
// and synced (nothing left behind on failure; the caller renames it over path
// and syncs the folder, or removes it when it is not wanted).
Result<std::string> writeTemporaryFile(const std::string& dir, const std::string& path,
                                       const FileFiller& fill);
Result<std::string> writeTemporaryFile(const std::string& dir, const std::string& path,
                                       std::string_view bytes);

// Makes the folder's entries durable: files created or renamed in it survive
// a crash once this returns.
Status syncFolder(const std::string& dir);

// Saves the state as it is now: joins the group commit (core/group_commit.hpp)
// and waits for a write that began after the call, which streams the whole
// state into the temporary file under the read lock of mu, then syncs and
// renames it outside that lock. The caller must not hold mu.
// The rename over state.json is the commit point: a failure before it is
// returned and the previous file stays; from it on the save has succeeded,
// and a data folder that cannot be synced afterwards becomes the storage
// warning (App::storageWarning) until a later save syncs it.
// While App::saveRefusal is set and state.json is in place, it fails with
// that text and writes nothing.
Status save(App& app);

// The storage warning as it stands now; empty when the last save was synced.
std::string currentStorageWarning(App& app);

// Saves where a failure needs no answer: it is logged with what was being
// saved, and the next save writes the same state.
void saveOrLog(App& app, std::string_view what);

// ---- load-time repairs and merges

// Rewords the readiness of a state saved by version 2.2.51 whose finished
// scholarly refresh with provider warnings kept people flagged. Returns
// whether it changed the state.
bool repairV2251ScholarlyReadiness(State& state);

// Adds the home institution unless deleted, merges institutions that name
// the same institution and re-points colleges to the institution that stays.
// Returns whether it changed the state.
bool normalizeInstitutionHierarchy(State& state);

// Appends built-in institutions, colleges, departments and sources missing
// by id, unless tombstoned; never changes an existing record. Returns whether
// it changed the state.
bool mergeBuiltIns(State& state);

// Appends packaged people that are neither deleted nor already present.
// Returns whether it appended any.
bool mergeSeedFaculty(State& state);

// Same e-mail (trimmed, ignoring case), else same department and name.
bool sameFacultyIdentity(const Faculty& a, const Faculty& b);

// The trimmed, non-empty deletedFacultyKeys.
HashedStrings deletedFacultyKeySet(const State& state);
// The trimmed, non-empty members.
HashedStrings hierarchyStringSet(const List<std::string>& list);

}  // namespace orvanta
