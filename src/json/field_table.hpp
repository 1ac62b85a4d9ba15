#pragma once

// The declaration side of the JSON codec: a record lists its members once, as
// a table of (JSON key, member pointer, flags) next to its struct, through an
// overload of jsonFields found by argument-dependent lookup:
//
//   inline constexpr auto jsonFields(json::Tag<SourceRef>) {
//     using R = SourceRef;
//     return std::tuple{json::field("source", &R::Source),
//                       json::field("externalId", &R::ExternalID, json::kOmitEmpty)};
//   }
//
// The encoder and decoder (json/codec.hpp) work from that table for every
// record; this header stays light so that record headers can include it.

#include <string_view>
#include <tuple>

namespace orvanta::json {

template <class T>
struct Tag {};

enum Flags : unsigned {
  kNone = 0,
  // Left out of the object when empty text, false, 0 or a list without
  // elements. Nested records are always written, flag or not.
  kOmitEmpty = 1,
};

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  unsigned flags;
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, unsigned flags = kNone) {
  return {key, member, flags};
}

// Records with a field table.
template <class T>
concept Record = requires {
  jsonFields(Tag<T>{});
};

}  // namespace orvanta::json
