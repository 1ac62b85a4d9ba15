/*
 * Describes the state of a job as plain values and pairs each member with its JSON key through a
 * table of member pointers, which holds no data of its own.
 */
#pragma once

// The one job slot of the process and the progress report the page polls.

#include <cstdint>
#include <string>
#include <tuple>

#include "json/field_table.hpp"

namespace orvanta {

struct Progress {
  bool Running = false;
  std::string Stage{};
  std::string Detail{};
  std::int64_t Percent = 0;
  std::int64_t Completed = 0;
  std::int64_t Total = 0;
  std::string Current{};
  bool CanCancel = false;
  std::string StartedAt{};
  std::string FinishedAt{};
  std::string Error{};
};

// A member added to Progress gets no key until it is also listed here, since nothing ties the two
// lists together.
inline constexpr auto jsonFields(json::Tag<Progress>) {
  using R = Progress;
  using json::field, json::kOmitEmpty;
  // The first four fields are listed without kOmitEmpty, so a Percent of 0 is not marked for
  // omission.
  return std::tuple{
      field("running", &R::Running),
      field("stage", &R::Stage),
      field("detail", &R::Detail),
      field("percent", &R::Percent),
      field("completed", &R::Completed, kOmitEmpty),
      field("total", &R::Total, kOmitEmpty),
      field("current", &R::Current, kOmitEmpty),
      field("canCancel", &R::CanCancel, kOmitEmpty),
      field("startedAt", &R::StartedAt, kOmitEmpty),
      field("finishedAt", &R::FinishedAt, kOmitEmpty),
      field("error", &R::Error, kOmitEmpty),
  };
}

}  // namespace orvanta
