#pragma once

// The generic decoder: fills any record with a field table (field_table.hpp)
// from simdjson's DOM. A key matches its member exactly, else ignoring ASCII
// case; unknown keys are ignored; a missing key or null leaves the member
// empty; a value of the wrong type is an error that names the key's path.

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "json/encode.hpp"
#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta::json {

using Element = simdjson::dom::element;

// Where a value went wrong ("faculty[3].expertise.topics[0].weight") and how.
struct DecodeError {
  std::string path;
  std::string what;
  // For a value of the wrong type: what the member takes and what was sent
  // ("a number", "a string"); empty for other failures.
  std::string expected{}, found{};

  DecodeError& within(std::string_view key) { return prepend(std::string(key)); }
  DecodeError& atIndex(std::size_t i) { return prepend("[" + std::to_string(i) + "]"); }

 private:
  DecodeError& prepend(std::string head) {
    if (!path.empty() && path.front() != '[') head.push_back('.');
    path = head + path;
    return *this;
  }
};
using Decoded = Expected<void, DecodeError>;

// "a string", "an object", ... for error texts.
std::string_view describeType(Element e);
Unexpected<DecodeError> wrongType(Element e, std::string_view expected);

template <class T>
inline constexpr bool kIsList = false;
template <class T>
inline constexpr bool kIsList<std::vector<T>> = true;
template <class T>
inline constexpr bool kIsList<List<T>> = true;

template <class T>
inline constexpr bool kIsTable = false;
template <class T>
inline constexpr bool kIsTable<Nullable<std::map<std::string, T>>> = true;

// What a member of type T takes, as a refusal of a wrong type words it.
template <class T>
constexpr std::string_view expectedTypeName() {
  if constexpr (std::is_same_v<T, std::string>)
    return "a string";
  else if constexpr (std::is_same_v<T, bool>)
    return "a boolean";
  else if constexpr (std::is_same_v<T, double>)
    return "a number";
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return "an integer";
  else if constexpr (kIsList<T>)
    return "an array";
  else
    return "an object";
}

// ---- values

Decoded decodeValue(Element e, std::string& out);
Decoded decodeValue(Element e, bool& out);
Decoded decodeValue(Element e, double& out);
Decoded decodeInteger(Element e, std::int64_t& out);

template <Integer T>
Decoded decodeValue(Element e, T& out) {
  if (e.is_null()) return {};
  std::int64_t v = 0;
  if (auto r = decodeInteger(e, v); !r) return r;
  if (std::cmp_less(v, std::numeric_limits<T>::min()) ||
      std::cmp_greater(v, std::numeric_limits<T>::max()))
    return Unexpected(DecodeError{{}, "number out of range"});
  out = static_cast<T>(v);
  return {};
}

template <Record T>
Decoded decodeValue(Element e, T& rec);
template <class T>
Decoded decodeValue(Element e, std::optional<T>& out);
template <class T>
Decoded decodeValue(Element e, Presence<T>& out);

template <class T>
Decoded decodeElements(Element e, std::vector<T>& out) {
  simdjson::dom::array arr;
  if (e.get_array().get(arr)) return wrongType(e, expectedTypeName<std::vector<T>>());
  out.clear();
  out.reserve(arr.size());
  std::size_t i = 0;
  for (Element item : arr) {
    if (auto r = decodeValue(item, out.emplace_back()); !r) {
      r.error().atIndex(i);
      return r;
    }
    ++i;
  }
  return {};
}

template <class T>
Decoded decodeValue(Element e, std::vector<T>& out) {
  if (e.is_null()) return {};
  return decodeElements(e, out);
}

template <class T>
Decoded decodeValue(Element e, List<T>& out) {
  if (e.is_null()) {
    out.setNull();
    return {};
  }
  out.markPresent();
  return decodeElements(e, out);
}

// A table keyed by text; a key given twice keeps its last value.
template <class T>
Decoded decodeValue(Element e, Nullable<std::map<std::string, T>>& out) {
  if (e.is_null()) {
    out.setNull();
    return {};
  }
  simdjson::dom::object obj;
  if (e.get_object().get(obj)) return wrongType(e, expectedTypeName<std::map<std::string, T>>());
  out.clear();
  out.markPresent();
  for (const auto& [key, value] : obj) {
    T v{};
    if (auto r = decodeValue(value, v); !r) {
      r.error().within(key);
      return r;
    }
    out.insert_or_assign(std::string(key), std::move(v));
  }
  return {};
}

template <class T>
Decoded decodeValue(Element e, std::optional<T>& out) {
  if (e.is_null()) {
    out.reset();
    return {};
  }
  T v{};
  if (auto r = decodeValue(e, v); !r) return r;
  out = std::move(v);
  return {};
}

template <class T>
Decoded decodeValue(Element e, Presence<T>& out) {
  out.present = true;
  return decodeValue(e, out.value);
}

// ---- records

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// A request's check of the elements of a value (see "request bodies").
template <class T>
Decoded refuseNullElements(Element e);

// The keys and member decoders of one record type, indexed like its table.
template <Record T>
struct RecordDecoder {
  static constexpr std::size_t kCount = std::tuple_size_v<decltype(kFieldsOf<T>)>;
  using MemberDecoder = Decoded (*)(Element, T&);

  template <std::size_t I>
  static Decoded decodeMember(Element e, T& rec) {
    return decodeValue(e, rec.*(std::get<I>(kFieldsOf<T>).member));
  }

  template <std::size_t... I>
  static constexpr std::array<std::string_view, kCount> keys(std::index_sequence<I...>) {
    return {std::get<I>(kFieldsOf<T>).key...};
  }
  template <std::size_t... I>
  static constexpr std::array<MemberDecoder, kCount> decoders(std::index_sequence<I...>) {
    return {&decodeMember<I>...};
  }
  static constexpr auto kKeys = keys(std::make_index_sequence<kCount>{});
  static constexpr auto kDecoders = decoders(std::make_index_sequence<kCount>{});

  // The same for refuseNullElements, by each member's type.
  template <std::size_t I>
  static Decoded refuseNullElementsOfMember(Element e) {
    using Member =
        std::remove_cvref_t<decltype(std::declval<T&>().*(std::get<I>(kFieldsOf<T>).member))>;
    return refuseNullElements<Member>(e);
  }
  template <std::size_t... I>
  static constexpr std::array<Decoded (*)(Element), kCount> nullElementCheckers(
      std::index_sequence<I...>) {
    return {&refuseNullElementsOfMember<I>...};
  }

  // Members usually arrive in table order, so the search starts after the
  // member found last and wraps around.
  static std::size_t find(std::string_view key, std::size_t hint) {
    for (std::size_t n = 0; n < kCount; ++n) {
      const std::size_t i = (hint + n) % kCount;
      if (kKeys[i] == key) return i;
    }
    for (std::size_t i = 0; i < kCount; ++i) {
      if (equalsIgnoringAsciiCase(kKeys[i], key)) return i;
    }
    return kCount;
  }
};

template <Record T>
Decoded decodeValue(Element e, T& rec) {
  using D = RecordDecoder<T>;
  if (e.is_null()) return {};
  simdjson::dom::object obj;
  if (e.get_object().get(obj)) return wrongType(e, expectedTypeName<T>());
  std::size_t hint = 0;
  for (const auto& [key, value] : obj) {
    const std::size_t i = D::find(key, hint);
    if (i == D::kCount) continue;
    if (auto r = D::kDecoders[i](value, rec); !r) {
      r.error().within(D::kKeys[i]);
      return r;
    }
    hint = i + 1;
  }
  return {};
}

// ---- entry points

// Spare bytes the parser reads past the end of a text. A std::string whose
// capacity exceeds its size by this much is parsed without a copy.
inline constexpr std::size_t kParsePadding = simdjson::SIMDJSON_PADDING;

// Parses text into the parser's document. Invalid UTF-8 is read as U+FFFD
// (kept in *repaired, which must outlive the element).
Result<Element> parseDocument(simdjson::dom::parser& parser, std::string_view text,
                              std::string* repaired);
Result<Element> parseDocument(simdjson::dom::parser& parser, const std::string& text,
                              std::string* repaired);

// The first complete JSON value of a request body, without what follows it;
// empty when the body holds no value.
std::string_view firstJSONValue(std::string_view body);

Error decodeFailure(const DecodeError& e);

// The answer to a request whose member could not be read, naming it:
// "awardAmount must be a number, not a string" ("<path>: <what>" for a
// failure other than a wrong type).
std::string memberProblem(const DecodeError& e);
// The same for a value sent as null where the request needs one:
// "<path> must be <expected>, not null".
std::string nullValueProblem(std::string path, std::string_view expected);

// A number of a JSON text that the parser refuses (1e999, an integer past 64
// bits, or a word such as NaN or Infinity that some writers put for a number
// that is not finite), so that a route can name its field instead of refusing
// the body as unreadable: the innermost key before it (empty when none) and
// its value as a double (infinite when beyond the double range, NaN for NaN).
struct UnreadableNumber {
  std::string key;
  double value = 0;
};
// The first such number in text order; nothing when every number reads.
std::optional<UnreadableNumber> findUnreadableNumber(std::string_view text);

template <class T>
Result<T> decodeElement(Element e) {
  T out{};
  if (auto r = decodeValue(e, out); !r) return fail(decodeFailure(r.error()));
  return out;
}

template <class T, class Text>
Result<T> parseAndDecode(const Text& text) {
  simdjson::dom::parser parser;
  std::string repaired;
  auto doc = parseDocument(parser, text, &repaired);
  if (!doc) return fail(doc.error());
  return decodeElement<T>(*doc);
}

// Reads one whole JSON document into a T.
template <class T>
Result<T> decodeJSON(std::string_view text) {
  return parseAndDecode<T>(text);
}

// The same, without a padded copy of the text when the string's spare
// capacity holds the parser's padding (kParsePadding bytes): for large
// documents read from a file into a string reserved that much larger.
template <class T>
Result<T> decodeJSONInPlace(const std::string& text) {
  return parseAndDecode<T>(text);
}

// ---- request bodies

// A list a request sends is stored as sent, so an element sent as null must
// not be read as the empty text, zero or empty record the decoder makes of a
// null for a stored file: a request refuses it, naming the element ("tags[1]
// must be a string, not null"), and so a value of a table. A member sent as
// null is left to the route's own rule.
template <class T>
Decoded refuseNullElement(Element item) {
  if (item.is_null()) return wrongType(item, expectedTypeName<T>());
  return refuseNullElements<T>(item);
}

template <class T>
Decoded refuseNullListElements(Element e) {
  simdjson::dom::array arr;
  if (e.get_array().get(arr)) return {};
  std::size_t i = 0;
  for (Element item : arr) {
    if (auto r = refuseNullElement<typename T::value_type>(item); !r) {
      r.error().atIndex(i);
      return r;
    }
    ++i;
  }
  return {};
}

template <class T>
Decoded refuseNullTableValues(Element e) {
  simdjson::dom::object obj;
  if (e.get_object().get(obj)) return {};
  for (const auto& [key, value] : obj) {
    if (auto r = refuseNullElement<typename T::mapped_type>(value); !r) {
      r.error().within(key);
      return r;
    }
  }
  return {};
}

template <Record T>
Decoded refuseNullMemberElements(Element e) {
  using D = RecordDecoder<T>;
  static constexpr auto checkers = D::nullElementCheckers(std::make_index_sequence<D::kCount>{});
  simdjson::dom::object obj;
  if (e.get_object().get(obj)) return {};
  for (const auto& [key, value] : obj) {
    const std::size_t i = D::find(key, 0);
    if (i == D::kCount) continue;
    if (auto r = checkers[i](value); !r) {
      r.error().within(D::kKeys[i]);
      return r;
    }
  }
  return {};
}

// The type a member that may be absent holds; void for any other member.
template <class T>
struct MaybeOf {
  using type = void;
};
template <class T>
struct MaybeOf<std::optional<T>> {
  using type = T;
};
template <class T>
struct MaybeOf<Presence<T>> {
  using type = T;
};

// Checks a value that decoded as T (wrong types are the decoder's to refuse).
template <class T>
Decoded refuseNullElements(Element e) {
  if (e.is_null()) return {};
  if constexpr (kIsList<T>) {
    return refuseNullListElements<T>(e);
  } else if constexpr (kIsTable<T>) {
    return refuseNullTableValues<T>(e);
  } else if constexpr (!std::is_void_v<typename MaybeOf<T>::type>) {
    return refuseNullElements<typename MaybeOf<T>::type>(e);
  } else if constexpr (Record<T>) {
    return refuseNullMemberElements<T>(e);
  } else {
    return {};
  }
}

// Reads a request's JSON value as T: the generic decoding, then no element
// of a list or value of a table sent as null.
template <class T>
Decoded decodeRequestValue(Element e, T& out) {
  if (auto r = decodeValue(e, out); !r) return r;
  return refuseNullElements<T>(e);
}

// Why a request body that parses could not be read as T, naming the member
// or element at fault (memberProblem). Nothing when the body does not parse
// or the body as a whole is of the wrong type: a route then answers as for
// any unreadable body.
template <class T>
std::optional<std::string> requestMemberProblem(std::string_view body) {
  simdjson::dom::parser parser;
  std::string repaired;
  auto doc = parseDocument(parser, firstJSONValue(body), &repaired);
  if (!doc) return std::nullopt;
  T out{};
  auto decoded = decodeRequestValue(*doc, out);
  if (decoded || decoded.error().path.empty()) return std::nullopt;
  return memberProblem(decoded.error());
}

// Reads a request body: only its first JSON value counts; what follows is
// ignored. An empty body is an error.
template <class T>
Result<T> decodeRequestBody(std::string_view body) {
  const std::string_view value = firstJSONValue(body);
  if (value.empty()) return fail("decode JSON: the request body holds no JSON value");
  simdjson::dom::parser parser;
  std::string repaired;
  auto doc = parseDocument(parser, value, &repaired);
  if (!doc) return fail(doc.error());
  T out{};
  if (auto r = decodeRequestValue(*doc, out); !r) return fail(decodeFailure(r.error()));
  return out;
}

}  // namespace orvanta::json
