#pragma once

// Reply forms of the OpenAlex service that the program reads.

#include <cstdint>
#include <string>
#include <tuple>

#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta {

struct oaListMeta {
  std::int64_t Count = 0;
  std::string NextCursor{};
};

inline constexpr auto jsonFields(json::Tag<oaListMeta>) {
  using R = oaListMeta;
  return std::tuple{json::field("count", &R::Count), json::field("next_cursor", &R::NextCursor)};
}

struct oaAuthor {
  std::string ID{};
  std::string DisplayName{};
};

inline constexpr auto jsonFields(json::Tag<oaAuthor>) {
  using R = oaAuthor;
  return std::tuple{json::field("id", &R::ID), json::field("display_name", &R::DisplayName)};
}

struct oaAuthorList {
  oaListMeta Meta{};
  List<oaAuthor> Results{};
};

inline constexpr auto jsonFields(json::Tag<oaAuthorList>) {
  using R = oaAuthorList;
  return std::tuple{json::field("meta", &R::Meta), json::field("results", &R::Results)};
}

}  // namespace orvanta
