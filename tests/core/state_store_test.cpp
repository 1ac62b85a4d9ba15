/*
 * Follows the state file through its life: choosing the data folder, saving, reading back, setting
 * a file aside, and repairing or merging what was loaded. The save tests work on a real temporary
 * folder and check two things after a success or a failure: which files are left, and whether
 * state.json holds the complete old or the complete new state. Failures are provoked with files in
 * the way, a file size limit and an injected error for a single call. The later tests need no disk
 * and pin the merge rules for institutions, colleges, departments and sources, then the built-in
 * defaults. Some of them change process-wide settings, such as the working folder or service
 * origins, and must put them back themselves.
 */
#include "core/state_store.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/data_dir.hpp"
#include "core/defaults.hpp"
#include "core/services.hpp"
#include "core/state_json.hpp"
#include "expertise/institution_label.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::TempDir;
using test_support::writeFile;

// Lists files and folders directly inside the folder, without going deeper. A directory iterator
// gives no fixed order, so the names are sorted to make comparisons stable.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- data folder

TEST(DataFolderName, StripsExeIgnoringCaseAndNamesBlankOnes) {
  // Only a closing .exe is removed, in either case; another extension stays part of the name. When
  // nothing but blanks is left, the fixed name Orvanta_data is used.
  struct Case {
    const char* name;
    const char* file;
    const char* folder;
  } cases[] = {
      {"upper-case .EXE", "Radar.EXE", "Radar_data"},
      {"lower-case .exe", "radar.exe", "radar_data"},
      {"other extension stays", "radar.bin", "radar.bin_data"},
      {"no extension", "radar", "radar_data"},
      {"blank before .exe", "  .exe", "Orvanta_data"},
      {"only .exe", ".exe", "Orvanta_data"},
  };
  for (const auto& c : cases) EXPECT_EQ(dataFolderName(c.file), c.folder) << c.name;
}

TEST(ResolveDataDirectory, CreatesReportsBesideTheExecutable) {
  TempDir dir;
  // No radar.exe exists in the folder: the result follows from the path alone, and the data folder
  // with its reports folder is created on the way.
  auto got = resolveDataDirectoryFor(dir / "radar.exe");
  EXPECT_EQ(got.dataDir, dir / "radar_data");
  EXPECT_EQ(got.exePath, dir / "radar.exe");
  EXPECT_EQ(got.warning, "");
  EXPECT_TRUE(fs::is_directory(dir.path() / "radar_data" / "reports"));
}

TEST(ResolveDataDirectory, FallsBackToTheExecutableFolderWhenTheFolderCannotBeMade) {
  TempDir dir;
  // A plain file already has the folder's name, so creating the folder fails whatever the
  // permissions of the user running the tests.
  writeFile(dir.path() / "radar_data", "a file in the way");
  auto got = resolveDataDirectoryFor(dir / "radar.exe");
  EXPECT_EQ(got.dataDir, dir.str());
  // Only the fixed start and end of the warning are compared; the text between them is left open.
  EXPECT_TRUE(
      got.warning.starts_with("Could not create portable data folder beside the executable: "))
      << got.warning;
  EXPECT_TRUE(got.warning.ends_with("; using executable directory directly (no external fallback)"))
      << got.warning;
}

TEST(ResolveDataDirectory, UnknownExecutableUsesTheWorkingFolder) {
  TempDir dir;
  auto previous = fs::current_path();
  // The working folder belongs to the whole process, so it is put back right after the call and
  // before any check.
  fs::current_path(dir.path());
  auto got = resolveDataDirectoryFor("");
  fs::current_path(previous);
  // The temporary folder may be reached through a symbolic link while the working folder is
  // reported resolved, so the expected path is made canonical first.
  EXPECT_EQ(got.dataDir, (fs::canonical(dir.path()) / "Orvanta_data").string());
  EXPECT_EQ(got.exePath, "");
  EXPECT_EQ(got.warning, "Executable path could not be resolved; using current working directory");
  EXPECT_TRUE(fs::is_directory(dir.path() / "Orvanta_data" / "reports"));
}

TEST(ExecutablePath, NamesThisTestProgramCleanly) {
  std::string path = executablePath();
  EXPECT_TRUE(fs::path(path).is_absolute()) << path;
  EXPECT_EQ(path, fs::path(path).lexically_normal().string());
  // This is the file name of the test program itself, so renaming the test target means changing
  // it here.
  EXPECT_EQ(fs::path(path).filename(), "test_core");
}

// ---- save

struct SavedApp {
  // Declared before the app so that it is destroyed after it: the folder outlives the object whose
  // paths point into it.
  TempDir dir;
  App app;
  SavedApp() {
    // The data folder is only named here and not created; save has to make it.
    app.dataDir = dir / "data";
    app.statePath = dir / "data/state.json";
    app.state = defaultState();
  }
};

TEST(Save, LeavesOnlyTheStateFileWithMode0644) {
  SavedApp s;
  ASSERT_TRUE(save(s.app).has_value());
  s.app.state.UpdateNotice = "second save";
  // The second save has to replace an existing file, which the first one did not, and must again
  // leave no temporary file behind.
  ASSERT_TRUE(save(s.app).has_value());
  EXPECT_EQ(filesIn(s.dir.path() / "data"), std::vector<std::string>{"state.json"});
  struct stat st {};
  ASSERT_EQ(::stat(s.app.statePath.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  auto back = decodeState(readFile(s.app.statePath));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(back->UpdateNotice, "second save");
}

TEST(Save, ConcurrentSavesAndEditsLeaveOneWholeFile) {
  SavedApp s;
  std::vector<std::jthread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&s, t] {
      for (int i = 0; i < 5; ++i) {
        {
          // The lock covers the edit only and is released before save is called, so another
          // thread's edit may come in between and be the one that is written.
          std::unique_lock write(s.app.mu);
          s.app.state.UpdateNotice = "edit " + std::to_string(t) + "/" + std::to_string(i);
        }
        EXPECT_TRUE(save(s.app).has_value());
      }
    });
  }
  // Destroying the threads joins them. Without this the folder could be listed while a save is
  // still under way.
  workers.clear();
  EXPECT_EQ(filesIn(s.dir.path() / "data"), std::vector<std::string>{"state.json"});
  auto back = decodeState(readFile(s.app.statePath));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  // Which edit comes last is not fixed, so any of them is accepted; the point is that the file
  // decodes as one whole state.
  EXPECT_TRUE(back->UpdateNotice.starts_with("edit ")) << back->UpdateNotice;
}

TEST(Save, ReportsAFolderThatCannotBeCreated) {
  SavedApp s;
  writeFile(s.dir.path() / "data", "a file in the way");
  auto saved = save(s.app);
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().text().starts_with("save state: mkdir ")) << saved.error().text();
}

TEST(Save, FailedRenameKeepsThePreviousFileAndNoTemporary) {
  SavedApp s;
  // A non-empty folder in place of the state file makes the rename fail.
  fs::create_directories(s.dir.path() / "data/state.json/inner");
  auto saved = save(s.app);
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().text().starts_with("save state: rename ")) << saved.error().text();
  // The name left over is the blocking folder itself, which shows that the temporary file was
  // removed after the failed rename.
  EXPECT_EQ(filesIn(s.dir.path() / "data"), std::vector<std::string>{"state.json"});
  EXPECT_TRUE(fs::is_directory(s.dir.path() / "data/state.json/inner"));
}

// A state several times the size of the save's buffer, so that it reaches
// the file in many chunks.
void growPastTheSaveBuffer(State& state) {
  // 3000 synopses of 1000 characters make about 3 MB, which also exceeds the 2 MiB limit used in a
  // later test; keep it above that when changing the numbers. The letter changes with each record,
  // so lost or swapped chunks show in a comparison.
  for (int i = 0; i < 3000; ++i) {
    state.Opportunities.push_back(
        {.ID = "o" + std::to_string(i), .Synopsis = std::string(1000, 'a' + i % 26)});
  }
}

TEST(Save, StreamsALargeStateByteForByte) {
  SavedApp s;
  growPastTheSaveBuffer(s.app.state);
  ASSERT_TRUE(save(s.app).has_value());
  std::string whole;
  // The in-memory encoder serves as the reference for the streamed file.
  encodeState(s.app.state, whole);
  EXPECT_EQ(readFile(s.app.statePath), whole);
}

TEST(Save, WriteFailingMidStreamKeepsThePreviousFileAndNoTemporary) {
  SavedApp s;
  ASSERT_TRUE(save(s.app).has_value());
  // The first save is small and succeeds before the limit is set, so there is an earlier file
  // whose bytes must survive.
  const std::string before = readFile(s.app.statePath);
  growPastTheSaveBuffer(s.app.state);
  // Files may not grow past 2 MiB: the write of a later chunk fails.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process when a write passes the size limit. Ignored, it lets
  // the write return an error that save can report.
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // 2 shifted left by 20 is 2097152 bytes. Only the soft limit is lowered, so it can be raised
  // again without special rights.
  small.rlim_cur = 2 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the signal handling are restored straight after the save, before an assertion
  // can leave the test, since they apply to the whole process.
  auto saved = save(s.app);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().text().starts_with("save state: write ")) << saved.error().text();
  EXPECT_EQ(readFile(s.app.statePath), before);
  EXPECT_EQ(filesIn(s.dir.path() / "data"), std::vector<std::string>{"state.json"});
}

// The rename is the commit point: a sync of the folder that fails after it
// leaves the new file in place and the save a success, with a storage
// warning until a save syncs the folder again; a sync of the file that fails
// before it leaves the previous file and fails the save.
TEST(Save, AFolderThatCannotBeSyncedAfterTheRenameIsAWarningNotAFailure) {
  SavedApp s;
  ASSERT_TRUE(save(s.app));
  // Installs a hook that reports EIO for the chosen call and 0, meaning no fault, for the others.
  // The call is captured by value because the hook stays in the app after this lambda has
  // returned. Each use replaces the previous hook.
  auto failing = [&s](StateFileCall which) {
    s.app.stateFileFault = [which](StateFileCall call) { return call == which ? EIO : 0; };
  };
  s.app.state.UpdateNotice = "kept";
  failing(StateFileCall::SyncFolder);
  ASSERT_TRUE(save(s.app));
  EXPECT_EQ(decodeState(readFile(s.app.statePath))->UpdateNotice, "kept");
  const std::string warning = currentStorageWarning(s.app);
  EXPECT_TRUE(
      warning.starts_with("Your changes are saved in state.json, but the data folder could "
                          "not be flushed to the disk (sync "))
      << warning;
  // The system's own text for EIO closes the warning, so the user sees the cause as well as the
  // consequence.
  EXPECT_NE(warning.find(": Input/output error)"), std::string::npos) << warning;

  s.app.state.UpdateNotice = "refused";
  failing(StateFileCall::SyncFile);
  auto refused = save(s.app);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().text().starts_with("save state: sync ")) << refused.error().text();
  EXPECT_EQ(decodeState(readFile(s.app.statePath))->UpdateNotice, "kept");
  EXPECT_EQ(filesIn(s.dir.path() / "data"), std::vector<std::string>{"state.json"});
  // The failed save neither clears nor rewords the earlier warning, because it stopped before the
  // folder was synced again.
  EXPECT_EQ(currentStorageWarning(s.app), warning) << "nothing new reached the disk";

  s.app.stateFileFault = nullptr;
  // With the hook gone the folder sync succeeds, and that is what clears the warning.
  ASSERT_TRUE(save(s.app));
  EXPECT_EQ(currentStorageWarning(s.app), "");
}

// ---- reading and keeping aside

TEST(ReadStateFile, TellsMissingUnusableAndUsableApart) {
  TempDir dir;
  // Valid JSON is not enough to be usable: a state with an empty version counts as unusable, as
  // does a member of the wrong type. A leading byte-order mark is skipped, but a file holding
  // nothing else is still unusable. Only an absent file is reported as missing, so an empty one is
  // not mistaken for a first start.
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    StateFileRead::Outcome outcome;
  } cases[] = {
      {"missing", nullptr, StateFileRead::Outcome::Missing},
      {"not JSON", "{not json", StateFileRead::Outcome::Unusable},
      {"wrong type", R"({"version":"2.2.86","strongMatchThreshold":"60"})",
       StateFileRead::Outcome::Unusable},
      {"empty version", R"({"version":"","institutions":[]})", StateFileRead::Outcome::Unusable},
      {"empty file", "", StateFileRead::Outcome::Unusable},
      {"usable", R"({"version":"2.2.86"})", StateFileRead::Outcome::Usable},
      {"byte-order mark", "\xEF\xBB\xBF{\"version\":\"2.2.86\"}", StateFileRead::Outcome::Usable},
      {"mark alone", "\xEF\xBB\xBF", StateFileRead::Outcome::Unusable},
  };
  for (const auto& c : cases) {
    std::string path = dir / "state.json";
    // All cases share one path, so the previous file is removed first; otherwise the case without
    // content would find it.
    fs::remove(path);
    if (c.content) writeFile(path, c.content);
    EXPECT_EQ(readStateFile(path).outcome, c.outcome) << c.name;
  }
}

TEST(KeepStateFileAside, PicksAFreeNameEachTime) {
  TempDir dir;
  std::string path = dir / "state.json";
  writeFile(path, "first");
  // The file is moved and not copied, which frees the path for the second one.
  auto a = keepStateFileAside(path);
  writeFile(path, "second");
  auto b = keepStateFileAside(path);
  ASSERT_TRUE(a.has_value() && b.has_value());
  // The two calls follow each other at once, so a name that depended only on the time to the
  // second could be the same for both and overwrite the first file.
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(fs::path(*a).filename().string().starts_with("state.json.unreadable-")) << *a;
  EXPECT_EQ(readFile(*a), "first");
  EXPECT_EQ(readFile(*b), "second");
  EXPECT_FALSE(fs::exists(path));
}

TEST(KeepStateFileCopy, CopiesUnderAVersionThatCannotLeaveTheFolder) {
  TempDir dir;
  std::string path = dir / "state.json";
  writeFile(path, R"({"version":"3.0.1","future":true})");
  auto first = keepStateFileCopy(path, "3.0.1");
  auto again = keepStateFileCopy(path, "3.0.1");
  // The version comes from the file's content and becomes part of a file name. Slashes and blanks
  // turn into underscores and dots stay, so this one gives .._.._x_y_1, a single name inside the
  // folder.
  auto odd = keepStateFileCopy(path, "../../x y/1");
  ASSERT_TRUE(first && again && odd);
  EXPECT_EQ(*first, dir / "state.json.from-3.0.1");
  // A name already taken is not overwritten; the next copy gets a counter, starting at 2.
  EXPECT_EQ(*again, dir / "state.json.from-3.0.1-2");
  EXPECT_EQ(*odd, dir / "state.json.from-.._.._x_y_1");
  EXPECT_EQ(readFile(*first), R"({"version":"3.0.1","future":true})");
  // Unlike keepStateFileAside, this leaves the original in place.
  EXPECT_EQ(readFile(path), R"({"version":"3.0.1","future":true})");
}

// A crash during a write leaves its temporary file; only the program's own
// names are ever removed.
TEST(LeftoverTempFiles, OnlyTheProgramsOwnNamesAreRemoved) {
  TempDir dir;
  // The names accepted are a listed file name followed by .tmp, either alone or with a dash and
  // exactly six letters or digits.
  const char* leftovers[] = {"state.json.tmp-a1B2c3", "state.json.tmp-XXXXXX", "state.json.tmp",
                             "openai_api_key.txt.tmp-Zz9900"};
  // Near misses: seven characters, five characters, a dot among the six, and a base name that is
  // not in the list passed below.
  const char* kept[] = {"state.json",
                        "state.json.tmp-1234567",
                        "state.json.tmp-12345",
                        "state.json.tmp-ab.c12",
                        "other.json.tmp-a1B2c3",
                        "state.json.unreadable-20250304-090500",
                        "notes.txt"};
  for (const char* name : leftovers) writeFile(dir.path() / name, "x");
  for (const char* name : kept) writeFile(dir.path() / name, "x");
  // The word folder has six letters, so this name fits the pattern; it is kept because it is a
  // directory and not a file.
  fs::create_directories(dir.path() / "state.json.tmp-folder");

  EXPECT_EQ(removeLeftoverTempFiles(dir.str(), {"state.json", "openai_api_key.txt"}), 4u);
  for (const char* name : leftovers) EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir.path() / "state.json.tmp-folder"));
}

// While a file that must not be replaced is in place, saves fail naming it;
// once it is gone they resume.
TEST(Save, RefusesWhileAFileToKeepIsInPlace) {
  SavedApp s;
  fs::create_directories(s.dir.path() / "data");
  writeFile(s.app.statePath, "{broken");
  // A refusal that is set makes save fail with exactly this text, before it touches the file.
  s.app.saveRefusal = s.app.statePath + " could not be read";
  auto refused = save(s.app);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), s.app.statePath + " could not be read");
  EXPECT_EQ(readFile(s.app.statePath), "{broken");

  // Moving the file away is enough to lift the block: the next save finds the path free, writes
  // the state and empties the refusal.
  fs::rename(s.app.statePath, s.dir / "moved-away.json");
  ASSERT_TRUE(save(s.app).has_value());
  EXPECT_TRUE(decodeState(readFile(s.app.statePath)).has_value());
  EXPECT_EQ(s.app.saveRefusal, "");
}

// ---- repairs and merges

TEST(RepairV2251ScholarlyReadiness, RewordsTheFinishedRefreshOnly) {
  State s;
  // The blanks around the version must be trimmed before it is compared, or the repair would not
  // apply.
  s.Version = " 2.2.51 ";
  s.FacultyVerificationNeedsScholarlyRefresh = true;
  s.LastFacultyRefresh = "2025-01-01T00:00:00Z";
  s.LastExpertiseRefresh = "2025-01-02T00:00:00Z";
  s.ExpertiseRefreshStatus = "partial";
  s.ExpertiseRefreshFailedTasks = {"OpenAlex:x"};
  s.ExpertiseRefreshMessage =
      "Scholarly verification completed with provider issues: 3 checks; retry failed provider "
      "checks";
  // Copied before the repair changes anything and different only in its version, so the version
  // alone decides that it is left as it is.
  State other = s;
  other.Version = "2.2.52";

  EXPECT_TRUE(repairV2251ScholarlyReadiness(s));
  EXPECT_FALSE(s.FacultyVerificationNeedsScholarlyRefresh);
  // The middle part, 3 checks, is carried over from the old message; only the words around it are
  // replaced.
  EXPECT_EQ(s.ExpertiseRefreshMessage,
            "Scholarly verification complete with warnings: 3 checks; failed provider checks can "
            "be retried later");
  EXPECT_FALSE(repairV2251ScholarlyReadiness(other));
  EXPECT_TRUE(other.FacultyVerificationNeedsScholarlyRefresh);
}

// Labels are compared in this form, so two spellings that fold to the same text count as one
// institution. An ampersand becomes the word and, other punctuation becomes a single blank, and
// the is dropped only at the start. A label of nothing but The folds to an empty string.
TEST(NormalizeInstitutionLabel, FoldsPunctuationAndALeadingThe) {
  EXPECT_EQ(normalizeInstitutionLabel("  The Example University "), "example university");
  EXPECT_EQ(normalizeInstitutionLabel("Texas A&M (College-Station)"),
            "texas a and m college station");
  EXPECT_EQ(normalizeInstitutionLabel("Saint Mary’s, the College"), "saint mary s the college");
  EXPECT_EQ(normalizeInstitutionLabel("The"), "");
}

Institution inst(const char* id, const char* name, const char* root = "", bool enabled = false,
                 bool builtIn = false, bool manual = false) {
  return Institution{id, name, root, enabled, builtIn, manual};
}

// Every member in one line, so a failed comparison shows the whole record.
std::string show(const Institution& i) {
  return i.ID + "|" + i.Name + "|" + i.RootURL + "|" + (i.Enabled ? "on" : "off") + "|" +
         (i.BuiltIn ? "built-in" : "-") + "|" + (i.Manual ? "manual" : "-");
}

// The name repeats the ID, so a test can tell a stored college from the built-in record with the
// same ID.
College collegeOf(const char* id, const char* institutionID) {
  return College{.ID = id, .InstitutionID = institutionID, .Name = id};
}

TEST(NormalizeInstitutionHierarchy, SameNamesMergeIntoTheFirstAndCollegesFollow) {
  State s;
  // The first two names both fold to example university. The first record keeps its ID, name and
  // manual flag, takes the root address it lacks from the second, and becomes enabled because the
  // second is.
  s.Institutions = {inst("a", "The Example University", "", false, false, true),
                    inst("b", "Example University", "https://b.example", true, false, false),
                    inst("qru", "QRU", "https://q", true, true, false)};
  // c1 follows the merge from b to a. A blank institution goes to the home institution, while an
  // unknown ID is left as it is and not guessed.
  s.Colleges = {collegeOf("c1", "b"), collegeOf("c2", " "), collegeOf("c3", "elsewhere")};
  normalizeInstitutionHierarchy(s);
  ASSERT_EQ(s.Institutions.size(), 2u);
  EXPECT_EQ(show(s.Institutions[0]),
            show(inst("a", "The Example University", "https://b.example", true, false, true)));
  EXPECT_EQ(s.Colleges[0].InstitutionID, "a");
  EXPECT_EQ(s.Colleges[1].InstitutionID, "qru");
  EXPECT_EQ(s.Colleges[2].InstitutionID, "elsewhere");
}

TEST(NormalizeInstitutionHierarchy, TheHomeInstitutionTakesOverTheSlot) {
  State s;
  // The second, third and fourth names fold to the same text. The home institution wins although
  // it comes last: it takes index 1, where a stood, with its own ID, name and flags. Its root
  // address is only a blank, so it takes the one from a.
  s.Institutions = {inst("x", "Example College", "https://x.example", false, false, true),
                    inst("a", "The Example University", "https://a.example", false, false, true),
                    inst("b", "example university", "", false, false, true),
                    inst("qru", "Example University", " ", true, true, false)};
  s.Colleges = {collegeOf("c1", "a"), collegeOf("c2", "b"), collegeOf("c3", "x")};
  normalizeInstitutionHierarchy(s);
  ASSERT_EQ(s.Institutions.size(), 2u);
  EXPECT_EQ(show(s.Institutions[1]),
            show(inst("qru", "Example University", "https://a.example", true, true, false)));
  // c2 pointed to b, which a absorbed before the home institution took a's slot.
  EXPECT_EQ(s.Colleges[0].InstitutionID, "qru");
  EXPECT_EQ(s.Colleges[1].InstitutionID, "qru");
  EXPECT_EQ(s.Colleges[2].InstitutionID, "x");
}

TEST(MergeBuiltIns, TombstonesWithBlanksKeepTheHomeRecordsOut) {
  State s;
  s.Institutions = {inst("other", "Other University")};
  // IDs of deleted records are trimmed before they are compared, and blank ones are ignored.
  s.DeletedInstitutionIDs = {"  qru \t"};
  s.DeletedDepartmentIDs = {"", " qru-eng-cm"};
  mergeBuiltIns(s);
  ASSERT_EQ(s.Institutions.size(), 1u);
  EXPECT_EQ(s.Institutions[0].ID, "other");
  EXPECT_TRUE(s.Colleges.empty()) << "the college of a deleted institution stays out";
  // Nine built-in departments less the deleted one leave eight: leaving out their institution and
  // college does not hold back the rest.
  EXPECT_EQ(s.Departments.size(), 8u);
  for (const auto& d : s.Departments) EXPECT_NE(d.ID, "qru-eng-cm");
}

TEST(MergeBuiltIns, AppendsMissingRecordsAndNeverChangesStoredOnes) {
  State s;
  s.Institutions = {inst("qru", "Renamed QRU", "", false, true)};
  s.Colleges = {collegeOf("qru-eng", "qru")};
  s.Sources = defaultSources();
  // Removing one source and swapping the first two shows both rules at once: stored rows keep
  // their order and values, and the missing one is added at the end, at index 20 instead of its
  // default index 19.
  std::erase_if(s.Sources, [](const SourceHealth& r) { return r.ID == "nvidia"; });
  std::swap(s.Sources[0], s.Sources[1]);
  s.Sources[0].Status = "OK";
  s.Sources[0].Count = 12;
  mergeBuiltIns(s);

  ASSERT_EQ(s.Institutions.size(), 1u);
  EXPECT_EQ(s.Institutions[0].Name, "Renamed QRU");
  // The stored record is disabled and stays so; the merge goes by ID and does not restore the
  // built-in name or flags.
  EXPECT_FALSE(s.Institutions[0].Enabled);
  ASSERT_EQ(s.Colleges.size(), 1u);
  EXPECT_EQ(s.Colleges[0].Name, "qru-eng");
  EXPECT_EQ(s.Departments.size(), 9u);
  ASSERT_EQ(s.Sources.size(), 21u);
  EXPECT_EQ(s.Sources[0].ID, "grantsgov");
  EXPECT_EQ(s.Sources[0].Status, "OK");
  EXPECT_EQ(s.Sources[0].Count, 12);
  EXPECT_EQ(s.Sources[1].ID, "nsf-full");
  EXPECT_EQ(s.Sources[20].ID, "nvidia");
  EXPECT_EQ(s.Sources[20].Name, "NVIDIA Academic Grant Program");
}

// Everyone gets the same ID, so the cases that expect a difference also show that the ID plays no
// part in the comparison.
Faculty person(const char* dept, const char* name, const char* email) {
  return Faculty{.ID = "id", .DepartmentID = dept, .Name = name, .Email = email};
}

TEST(SameFacultyIdentity, EmailElseDepartmentAndName) {
  // Equal e-mails settle the matter even when department and name differ. Otherwise department and
  // name must both agree, and then two different e-mails do not rule out a match. Case and
  // surrounding blanks are ignored, and two blank e-mails do not count as equal.
  struct Case {
    const char* name;
    Faculty a, b;
    bool same;
  } cases[] = {
      {"e-mail apart from case and blanks", person("d1", "A", " Jo@Qru.edu "),
       person("d2", "B", "jo@qru.edu"), true},
      {"different e-mails, same department and name", person("d1", " Jo Doe", "a@x"),
       person("d1", "jo doe ", "b@x"), true},
      {"same name in another department", person("d1", "Jo Doe", ""), person("d2", "Jo Doe", ""),
       false},
      {"blank e-mails are no e-mail", person("d1", "Jo", "  "), person("d2", "Al", " "), false},
      {"one e-mail missing", person("d1", "Jo", "jo@x"), person("d2", "Jo", ""), false},
  };
  for (const auto& c : cases) EXPECT_EQ(sameFacultyIdentity(c.a, c.b), c.same) << c.name;
}

TEST(HierarchyStringSet, TrimsAndDropsBlanks) {
  // Trimming comes before duplicates are dropped, so the first and fourth entries become one.
  List<std::string> list = {" a ", "", "\tb", "a", "  "};
  EXPECT_EQ(hierarchyStringSet(list), (HashedStrings{"a", "b"}));
  State s;
  s.DeletedFacultyKeys = {" d|jo doe ", " "};
  // Only the outer blanks go; the one inside the name belongs to the key.
  EXPECT_EQ(deletedFacultyKeySet(s), (HashedStrings{"d|jo doe"}));
}

// ---- defaults

TEST(DefaultState, HoldsTheBuiltInRecords) {
  State s = defaultState();
  EXPECT_EQ(s.Version, "2.2.86");
  ASSERT_EQ(s.Institutions.size(), 1u);
  EXPECT_EQ(s.Institutions[0].ID, "qru");
  ASSERT_EQ(s.Colleges.size(), 1u);
  EXPECT_EQ(s.Colleges[0].InstitutionID, "qru");
  std::vector<std::string> departments;
  for (const auto& d : s.Departments) departments.push_back(d.ID);
  EXPECT_EQ(departments, (std::vector<std::string>{"qru-eng-bae", "qru-eng-che", "qru-eng-cee",
                                                   "qru-eng-cse", "qru-eng-cm", "qru-eng-ece",
                                                   "qru-eng-mie", "qru-eng-pete", "qru-eng-dmae"}));
  std::vector<std::string> sources;
  for (const auto& r : s.Sources) sources.push_back(r.ID);
  // The order is part of the check: the last test reads the rows by index, for example 13 for rwfj
  // and 20 for belvarnia-bor, so inserting a source means updating those numbers too.
  EXPECT_EQ(sources,
            (std::vector<std::string>{
                "nsf-full",    "grantsgov", "qru-eng-news", "darpa",  "onr",       "arpae",
                "doe-science", "nasa",      "iarpa",        "simons", "sloan",     "schmidt",
                "moore",       "rwfj",      "knight",       "amazon", "microsoft", "google",
                "meta",        "nvidia",    "belvarnia-bor"}));
  ASSERT_EQ(s.FundedProjectSources.size(), 2u);
  EXPECT_EQ(s.FundedProjectSources[0].ID, "nsf-awards");
  EXPECT_EQ(s.FundedProjectSources[1].ID, "nih-reporter");
  EXPECT_TRUE(s.StopWithBrowser);
  EXPECT_EQ(s.StrongMatchThreshold, 60);
  EXPECT_EQ(s.MatchingStatus, "Waiting for opportunities");

  std::string json;
  encodeState(s, json);
  // The lists of a new state must be written as empty arrays and not as null, which an unassigned
  // list would give.
  for (const char* key : {"\"fundedProjects\":[]", "\"opportunities\":[]", "\"news\":[]",
                          "\"reports\":[]", "\"matchingBaseline\":{"}) {
    EXPECT_NE(json.find(key), std::string::npos) << key;
  }
}

TEST(DefaultSources, AddressesComeFromTheServiceSettings) {
  ASSERT_TRUE(setServiceOriginForTesting(Service::Rwjf, "http://127.0.0.1:40123"));
  ASSERT_TRUE(setServiceOriginForTesting(Service::QruWeb, "http://127.0.0.1:40124"));
  // The rows and the home institution take their addresses from the settings when they are built,
  // so both are made while the overrides hold. No fixture resets the settings in these tests, so
  // it is done by hand right after.
  auto rows = defaultSources();
  auto home = builtInInstitution();
  resetServiceSettingsForTesting();
  EXPECT_EQ(rows[13].URL, "http://127.0.0.1:40123/en/grants/active-funding-opportunities.html");
  EXPECT_EQ(rows[2].URL, "http://127.0.0.1:40124/eng/news-stories/index.php");
  EXPECT_EQ(home.RootURL, "http://127.0.0.1:40124/");
  EXPECT_EQ(rows[13].Method, "Direct calls crawler");
  EXPECT_EQ(rows[20].Class, "State");
}

}  // namespace
}  // namespace orvanta
