#pragma once

// The one JSON success reply of the handlers: any record with a field table,
// encoded by the codec (which escapes <, > and &), status 200,
// "application/json" and a closing line feed.

#include <tuple>

#include "core/http.hpp"
#include "json/encode.hpp"
#include "json/field_table.hpp"

namespace orvanta {

template <json::Record T>
void writeJSON(Reply& reply, const T& value) {
  replyJSONText(reply, json::encodeJSON(value));
}

// The reply of an edit or a request that only acknowledges: {"ok":true}.
struct OkReply {
  bool Ok = true;
};

inline constexpr auto jsonFields(json::Tag<OkReply>) {
  return std::tuple{json::field("ok", &OkReply::Ok)};
}

// The reply of a job starter: {"started":bool}.
struct StartedReply {
  bool Started = false;
};

inline constexpr auto jsonFields(json::Tag<StartedReply>) {
  return std::tuple{json::field("started", &StartedReply::Started)};
}

}  // namespace orvanta
