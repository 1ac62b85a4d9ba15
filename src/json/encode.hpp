#pragma once

// The generic encoder: writes any record with a field table (field_table.hpp)
// and the member types below, straight into a Writer.

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "json/nullable.hpp"
#include "json/writer.hpp"

namespace orvanta::json {

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

template <Record T>
inline constexpr auto kFieldsOf = jsonFields(Tag<T>{});

// ---- emptiness, for members marked kOmitEmpty

inline bool isEmptyValue(const std::string& v) { return v.empty(); }
inline bool isEmptyValue(bool v) { return !v; }
template <Integer T>
bool isEmptyValue(T v) {
  return v == 0;
}
inline bool isEmptyValue(double v) { return v == 0; }
inline bool isEmptyValue(float v) { return v == 0; }
template <class C>
bool isEmptyValue(const Nullable<C>& v) {
  return v.empty();
}
template <class T>
bool isEmptyValue(const std::vector<T>& v) {
  return v.empty();
}
template <class T>
bool isEmptyValue(const std::optional<T>& v) {
  return !v.has_value();
}
template <class T>
bool isEmptyValue(const Presence<T>& v) {
  return !v.value.has_value();
}
// A nested record is always written.
template <Record T>
bool isEmptyValue(const T&) {
  return false;
}

// ---- values

inline void encodeValue(Writer& w, const std::string& v) { w.string(v); }
inline void encodeValue(Writer& w, bool v) { w.boolean(v); }
template <Integer T>
void encodeValue(Writer& w, T v) {
  w.integer(static_cast<std::int64_t>(v));
}
inline void encodeValue(Writer& w, double v) { w.number(v); }
inline void encodeValue(Writer& w, float v) { w.number32(v); }

template <Record T>
void encodeValue(Writer& w, const T& rec);

template <class T>
void encodeElements(Writer& w, const std::vector<T>& items) {
  w.raw('[');
  bool first = true;
  for (const T& item : items) {
    if (!first) w.raw(',');
    first = false;
    encodeValue(w, item);
    w.maybeFlush();
  }
  w.raw(']');
}

template <class T>
void encodeValue(Writer& w, const std::vector<T>& items) {
  encodeElements(w, items);
}

template <class T>
void encodeValue(Writer& w, const List<T>& items) {
  if (items.isNull()) return w.null();
  encodeElements(w, items);
}

// std::map keeps its keys in byte order, which is the order tables are written in.
template <class T>
void encodeValue(Writer& w, const Nullable<std::map<std::string, T>>& table) {
  if (table.isNull()) return w.null();
  w.raw('{');
  bool first = true;
  for (const auto& [k, v] : table) {
    if (!first) w.raw(',');
    first = false;
    w.string(k);
    w.raw(':');
    encodeValue(w, v);
  }
  w.raw('}');
}

template <class T>
void encodeValue(Writer& w, const std::optional<T>& v) {
  if (!v) return w.null();
  encodeValue(w, *v);
}

template <class T>
void encodeValue(Writer& w, const Presence<T>& v) {
  encodeValue(w, v.value);
}

template <class R, class M>
void encodeField(Writer& w, const R& rec, const Field<R, M>& f, bool& first) {
  const M& v = rec.*(f.member);
  if ((f.flags & kOmitEmpty) && isEmptyValue(v)) return;
  w.key(f.key, first);
  first = false;
  encodeValue(w, v);
}

template <Record T>
void encodeValue(Writer& w, const T& rec) {
  w.raw('{');
  bool first = true;
  std::apply([&](const auto&... f) { (encodeField(w, rec, f, first), ...); }, kFieldsOf<T>);
  w.raw('}');
}

// ---- entry points

// Appends the compact JSON of v to out (no line feed at the end).
template <class T>
void encodeJSON(const T& v, std::string& out) {
  Writer w(out);
  encodeValue(w, v);
}

template <class T>
std::string encodeJSON(const T& v) {
  std::string out;
  encodeJSON(v, out);
  return out;
}

// Encodes v through buffer, handing the buffer to flush whenever it holds
// about chunkBytes and once more at the end, so a large document never
// exists whole in memory. Returns false once a flush failed.
template <class T>
bool encodeJSONChunked(const T& v, std::string& buffer, Writer::FlushFn flush,
                       std::size_t chunkBytes) {
  Writer w(buffer, std::move(flush), chunkBytes);
  encodeValue(w, v);
  return w.finish();
}

}  // namespace orvanta::json
