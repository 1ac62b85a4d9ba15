#pragma once

// Equality of records member by member through their field tables, for
// records without an operator== of their own: every member the codec stores
// is compared, so a member added to a table is compared too. Lists compare
// their null-ness and their elements; other members use their own ==.

#include <algorithm>
#include <tuple>

#include "json/field_table.hpp"

namespace orvanta::json {

template <class T>
bool sameValue(const T& a, const T& b) {
  if constexpr (Record<T>) {
    return std::apply(
        [&](const auto&... f) { return (sameValue(a.*(f.member), b.*(f.member)) && ...); },
        jsonFields(Tag<T>{}));
  } else if constexpr (requires { a.isNull(); a.begin(); }) {
    return a.isNull() == b.isNull() &&
           std::ranges::equal(a, b, [](const auto& x, const auto& y) { return sameValue(x, y); });
  } else {
    return a == b;
  }
}

}  // namespace orvanta::json
