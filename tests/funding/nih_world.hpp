#pragma once

// The roster the NIH tests share: Ada and Alan at the home university,
// Grace at Tech Institute, and Lost, whose college belongs to no loaded
// institution.

#include "core/state.hpp"

namespace orvanta::test_support {

inline State nihWorld() {
  State state;
  state.Institutions = {{.ID = "qru", .Name = "QRU"}, {.ID = "tech", .Name = "Tech Institute"}};
  state.Colleges = {{.ID = "qc", .InstitutionID = "qru"},
                    {.ID = "tc", .InstitutionID = "tech"},
                    {.ID = "oc", .InstitutionID = "gone"}};
  state.Faculty = {{.ID = "ada", .CollegeID = "qc", .Name = "Ada Lovelace"},
                   {.ID = "alan", .CollegeID = "qc", .Name = "Alan Turing"},
                   {.ID = "grace", .CollegeID = "tc", .Name = "Grace Hopper"},
                   {.ID = "lost", .CollegeID = "oc", .Name = "Lost Person"}};
  return state;
}

}  // namespace orvanta::test_support
