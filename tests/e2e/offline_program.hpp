#pragma once

// The built program serving a fixture state with every outside service
// pointed at a closed port: for views that need no outside service.

#include <filesystem>
#include <string>

#include "core/services.hpp"
#include "core/state_json.hpp"
#include "support/fake_server.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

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
  const std::string closed = "http://127.0.0.1:" + std::to_string(fake::closedPort());
  for (const ServiceInfo& info : serviceTable()) {
    program.addEnvironment({serviceEnvVar(info.service) + "=" + closed});
  }
  std::filesystem::create_directories(program.dataDir());
  std::string json;
  encodeState(state, json);
  test_support::writeFile(program.statePath(), json);
  return program.serve();
}

}  // namespace orvanta::e2e
