#pragma once

// The reply of the connectivity route: the cached result of the last probe.

#include <string>
#include <tuple>

#include "json/field_table.hpp"

namespace orvanta {

struct ConnectivitySnapshot {
  bool Online = false;
  bool Known = false;
  std::string CheckedAt{};
  std::string Message{};
};

inline constexpr auto jsonFields(json::Tag<ConnectivitySnapshot>) {
  using R = ConnectivitySnapshot;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("online", &R::Online),
      field("known", &R::Known),
      field("checkedAt", &R::CheckedAt, kOmitEmpty),
      field("message", &R::Message, kOmitEmpty),
  };
}

// What one probe found: the verdict and, when offline, why.
struct ProbeVerdict {
  bool online = false;
  std::string reason{};
};

}  // namespace orvanta
