#pragma once

// Reply forms of the Crossref REST API that the program reads. Members the
// program does not read are left out, so the decoder skips them.

#include <cstdint>
#include <string>
#include <tuple>

#include "core/expected.hpp"
#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace simdjson::dom {
class element;
}

namespace orvanta {

namespace json {
class Writer;
struct DecodeError;
}  // namespace json

// A Crossref date. Only the year is read: the first member of the first
// "date-parts" list. A missing list, [[null]] or a member that is not an
// integer reads as year 0, so one odd work never fails a whole reply.
struct crDate {
  std::int64_t Year = 0;

  bool operator==(const crDate&) const = default;
};

Expected<void, json::DecodeError> decodeValue(simdjson::dom::element e, crDate& out);
// {"date-parts":[[year]]}, or [[null]] for year 0.
void encodeValue(json::Writer& w, const crDate& date);
inline bool isEmptyValue(const crDate& date) { return date.Year == 0; }

struct crAffiliationID {
  std::string ID{};
  std::string IDType{};
};

inline constexpr auto jsonFields(json::Tag<crAffiliationID>) {
  using R = crAffiliationID;
  return std::tuple{json::field("id", &R::ID), json::field("id-type", &R::IDType)};
}

struct crAffiliation {
  std::string Name{};
  List<crAffiliationID> ID{};
};

inline constexpr auto jsonFields(json::Tag<crAffiliation>) {
  using R = crAffiliation;
  using json::field, json::kOmitEmpty;
  return std::tuple{field("name", &R::Name), field("id", &R::ID, kOmitEmpty)};
}

struct crAuthor {
  std::string Given{};
  std::string Family{};
  std::string ORCID{};
  List<crAffiliation> Affiliation{};
};

inline constexpr auto jsonFields(json::Tag<crAuthor>) {
  using R = crAuthor;
  using json::field, json::kOmitEmpty;
  return std::tuple{field("given", &R::Given, kOmitEmpty), field("family", &R::Family, kOmitEmpty),
                    field("ORCID", &R::ORCID, kOmitEmpty),
                    field("affiliation", &R::Affiliation, kOmitEmpty)};
}

struct crWork {
  std::string DOI{};
  List<std::string> Title{};
  List<crAuthor> Author{};
  List<std::string> ContainerTitle{};
  crDate Published{};
  crDate Created{};
  std::int64_t IsReferencedByCount = 0;
  std::string Abstract{};
  double Score = 0;
};

inline constexpr auto jsonFields(json::Tag<crWork>) {
  using R = crWork;
  using json::field, json::kOmitEmpty;
  return std::tuple{field("DOI", &R::DOI, kOmitEmpty),
                    field("title", &R::Title, kOmitEmpty),
                    field("author", &R::Author, kOmitEmpty),
                    field("container-title", &R::ContainerTitle, kOmitEmpty),
                    field("published", &R::Published, kOmitEmpty),
                    field("created", &R::Created, kOmitEmpty),
                    field("is-referenced-by-count", &R::IsReferencedByCount),
                    field("abstract", &R::Abstract, kOmitEmpty),
                    field("score", &R::Score)};
}

struct crMessage {
  List<crWork> Items{};
};

inline constexpr auto jsonFields(json::Tag<crMessage>) {
  return std::tuple{json::field("items", &crMessage::Items)};
}

struct crResponse {
  crMessage Message{};
};

inline constexpr auto jsonFields(json::Tag<crResponse>) {
  return std::tuple{json::field("message", &crResponse::Message)};
}

}  // namespace orvanta
