/*
 * Takes the hierarchy and the people out of the app state under one shared lock, so the lists
 * belong to the same moment and can be read after the lock is gone. Progress updates take the
 * write lock instead.
 */
#include "expertise/scholarly_snapshot.hpp"

#include <mutex>
#include <shared_mutex>

#include "core/app.hpp"

namespace orvanta {

ScholarlySnapshot takeScholarlySnapshot(App& app) {
  ScholarlySnapshot snapshot;
  std::shared_lock lock(app.mu);
  const State& s = app.state;
  snapshot.hierarchy.Institutions = s.Institutions;
  snapshot.hierarchy.Colleges = s.Colleges;
  snapshot.hierarchy.Departments = s.Departments;
  snapshot.people.assign(s.Faculty.begin(), s.Faculty.end());
  return snapshot;
}

void setScholarlyJobDetail(App& app, std::string_view detail, std::int64_t percent) {
  StateWriteLock lock(app);
  app.progress.Detail = detail;
  app.progress.Percent = percent;
}

}  // namespace orvanta
