#pragma once

// The built program serving a fixture state with every outside service
// pointed at a closed port: for views that need no outside service.

#include "core/state.hpp"
#include "support/program.hpp"

namespace orvanta::e2e {

// One enabled person, Ada Byron (f1), in Physics (d1) of Engineering (c1)
// of North U (i1).
inline State adaInPhysics() {
  State s;
  s.Version = "2.2.86";
  s.Institutions = {Institution{.ID = "i1", .Name = "North U", .Enabled = true}};
  s.Colleges = {College{.ID = "c1", .InstitutionID = "i1", .Name = "Engineering", .Enabled = true}};
  s.Departments = {Department{.ID = "d1", .CollegeID = "c1", .Name = "Physics", .Enabled = true}};
  s.Faculty = {Faculty{
      .ID = "f1", .CollegeID = "c1", .DepartmentID = "d1", .Name = "Ada Byron", .Enabled = true}};
  return s;
}

// Writes the state as the program's state file and starts it; the port it
// serves on, or 0.
inline int serveOffline(test_support::Program& program, const State& state) {
  program.closeOutsideServices();
  program.writeState(state);
  return program.serve();
}

}  // namespace orvanta::e2e
