#pragma once

// A generated report file, as listed in the state.

#include <string>
#include <tuple>

#include "json/field_table.hpp"

namespace orvanta {

struct ReportEntry {
  std::string Name{};
  std::string Type{};
  std::string CreatedAt{};
  std::string URL{};
};

inline constexpr auto jsonFields(json::Tag<ReportEntry>) {
  using R = ReportEntry;
  using json::field;
  return std::tuple{field("name", &R::Name), field("type", &R::Type),
                    field("createdAt", &R::CreatedAt), field("url", &R::URL)};
}

}  // namespace orvanta
