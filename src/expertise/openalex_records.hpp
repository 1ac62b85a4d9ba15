/*
 * Describes the OpenAlex replies as plain structs, each paired with a jsonFields table that links
 * JSON names to members for the generic record codec. Author, work and institution lists share one
 * shape, a meta part with count and cursor plus the results. Works nest topics, a location and
 * authorships, and these are the values the profile builder reads. The abstract index is the
 * exception: it has no table but its own decodeValue and encodeValue, since its keys are words.
 */
#pragma once

// Reply forms of the OpenAlex service that the program reads. Members the
// program does not read are left out, so the decoder skips them.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/expected.hpp"
#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace simdjson::dom {
// A forward declaration is enough here, as element appears only in a function declaration; code
// that calls or defines decodeValue needs the full simdjson type.
class element;
}

namespace orvanta {

namespace json {
// Also declared by name only, which keeps the writer and decoder headers out of the users of these
// records.
class Writer;
struct DecodeError;
}  // namespace json

// Paging details that accompany each result list.
struct oaListMeta {
  // Empty when the reply did not say how many items match.
  std::optional<std::int64_t> Count{};
  // The cursor to send with the next request when a list runs over several pages.
  std::string NextCursor{};
};

// The Tag argument carries no data and only selects the overload for its record type. A new member
// needs an entry in its table as well, or the codec does not know of it.
inline constexpr auto jsonFields(json::Tag<oaListMeta>) {
  using R = oaListMeta;
  return std::tuple{json::field("count", &R::Count), json::field("next_cursor", &R::NextCursor)};
}

// A named part of a topic (subfield, field, domain). Its id may be any JSON
// value and is never read.
struct oaNamed {
  std::string DisplayName{};
};

inline constexpr auto jsonFields(json::Tag<oaNamed>) {
  return std::tuple{json::field("display_name", &oaNamed::DisplayName)};
}

// Serves both for the topics of a work and for those of an author. The profile builder reads Score
// from the former and Count from the latter, and it replaces a Score of 0 or less by 0.7 and a
// Count below 1 by 1, so the zero defaults are usable input.
struct oaTopic {
  std::string ID{};
  std::string DisplayName{};
  double Score = 0;
  std::int64_t Count = 0;
  // Three levels from narrow to broad. The profile builder keeps just their display names.
  oaNamed Subfield{};
  oaNamed Field{};
  oaNamed Domain{};
};

inline constexpr auto jsonFields(json::Tag<oaTopic>) {
  using R = oaTopic;
  using json::field;
  return std::tuple{
      field("id", &R::ID),        field("display_name", &R::DisplayName), field("score", &R::Score),
      field("count", &R::Count),  field("subfield", &R::Subfield),        field("field", &R::Field),
      field("domain", &R::Domain)};
}

struct oaInstitution {
  std::string ID{};
  std::string DisplayName{};
  List<std::string> DisplayNameAlternatives{};
  std::string ROR{};
  std::string CountryCode{};
  std::string Type{};
  std::string HomepageURL{};
  List<std::string> Lineage{};
};

inline constexpr auto jsonFields(json::Tag<oaInstitution>) {
  using R = oaInstitution;
  using json::field;
  return std::tuple{field("id", &R::ID),
                    field("display_name", &R::DisplayName),
                    field("display_name_alternatives", &R::DisplayNameAlternatives),
                    field("ror", &R::ROR),
                    field("country_code", &R::CountryCode),
                    field("type", &R::Type),
                    field("homepage_url", &R::HomepageURL),
                    field("lineage", &R::Lineage)};
}

// One institution together with the years that tie the author to it.
struct oaAffiliation {
  oaInstitution Institution{};
  List<std::int64_t> Years{};
};

inline constexpr auto jsonFields(json::Tag<oaAffiliation>) {
  using R = oaAffiliation;
  return std::tuple{json::field("institution", &R::Institution), json::field("years", &R::Years)};
}

// Used for a full author record and also inside oaAuthorship. The profile builder takes ORCID,
// WorksCount and Topics from the full record, but only ID from the one in an authorship.
struct oaAuthor {
  std::string ID{};
  std::string DisplayName{};
  List<std::string> DisplayNameAlternatives{};
  std::string ORCID{};
  std::int64_t WorksCount = 0;
  std::int64_t CitedByCount = 0;
  List<oaInstitution> LastKnownInstitutions{};
  List<oaAffiliation> Affiliations{};
  List<oaTopic> Topics{};
};

inline constexpr auto jsonFields(json::Tag<oaAuthor>) {
  using R = oaAuthor;
  using json::field;
  return std::tuple{field("id", &R::ID),
                    field("display_name", &R::DisplayName),
                    field("display_name_alternatives", &R::DisplayNameAlternatives),
                    field("orcid", &R::ORCID),
                    field("works_count", &R::WorksCount),
                    field("cited_by_count", &R::CitedByCount),
                    field("last_known_institutions", &R::LastKnownInstitutions),
                    field("affiliations", &R::Affiliations),
                    field("topics", &R::Topics)};
}

// A work's abstract as OpenAlex sends it: each word with the positions
// (counting from 0) where it stands, in reply order.
struct oaInvertedIndex {
  // A vector of pairs rather than a map, because reply order decides which word wins when two
  // claim one position, and a map would lose it.
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> Words;
};

// The codec of the index, found by argument-dependent lookup from the
// generic record codec (json/decode.hpp, json/encode.hpp).
Expected<void, json::DecodeError> decodeValue(simdjson::dom::element e, oaInvertedIndex& out);
void encodeValue(json::Writer& w, const oaInvertedIndex& index);
// Goes by words, not positions: a word with an empty position list still makes the index
// non-empty.
inline bool isEmptyValue(const oaInvertedIndex& index) { return index.Words.empty(); }

struct oaSource {
  std::string DisplayName{};
};

inline constexpr auto jsonFields(json::Tag<oaSource>) {
  return std::tuple{json::field("display_name", &oaSource::DisplayName)};
}

// The source's display name becomes the venue of a publication; without a source the venue is
// empty.
struct oaLocation {
  std::optional<oaSource> Source{};  // null when OpenAlex knows no source
};

inline constexpr auto jsonFields(json::Tag<oaLocation>) {
  return std::tuple{json::field("source", &oaLocation::Source)};
}

// Links a work to one of its authors. The profile builder compares these ids both to confirm that
// the work belongs to the author and to collect co-authors.
struct oaAuthorship {
  oaAuthor Author{};
};

inline constexpr auto jsonFields(json::Tag<oaAuthorship>) {
  return std::tuple{json::field("author", &oaAuthorship::Author)};
}

struct oaWork {
  std::string ID{};
  std::string Title{};
  // The default of 0 is handled as an unknown year: recencyWeight gives it 0.45, and it does not
  // count as recent.
  std::int64_t PublicationYear = 0;
  std::string DOI{};
  std::int64_t CitedByCount = 0;
  oaInvertedIndex AbstractInvertedIndex{};
  List<oaTopic> Topics{};
  oaLocation PrimaryLocation{};
  List<oaAuthorship> Authorships{};
};

inline constexpr auto jsonFields(json::Tag<oaWork>) {
  using R = oaWork;
  using json::field;
  return std::tuple{field("id", &R::ID),
                    field("title", &R::Title),
                    field("publication_year", &R::PublicationYear),
                    field("doi", &R::DOI),
                    field("cited_by_count", &R::CitedByCount),
                    field("abstract_inverted_index", &R::AbstractInvertedIndex),
                    field("topics", &R::Topics),
                    field("primary_location", &R::PrimaryLocation),
                    field("authorships", &R::Authorships)};
}

// The list types differ only in their result type, so a change to paging belongs in oaListMeta.
struct oaAuthorList {
  oaListMeta Meta{};
  List<oaAuthor> Results{};
};

inline constexpr auto jsonFields(json::Tag<oaAuthorList>) {
  using R = oaAuthorList;
  return std::tuple{json::field("meta", &R::Meta), json::field("results", &R::Results)};
}

struct oaWorkList {
  oaListMeta Meta{};
  List<oaWork> Results{};
};

inline constexpr auto jsonFields(json::Tag<oaWorkList>) {
  using R = oaWorkList;
  return std::tuple{json::field("meta", &R::Meta), json::field("results", &R::Results)};
}

struct oaInstitutionList {
  oaListMeta Meta{};
  List<oaInstitution> Results{};
};

inline constexpr auto jsonFields(json::Tag<oaInstitutionList>) {
  using R = oaInstitutionList;
  return std::tuple{json::field("meta", &R::Meta), json::field("results", &R::Results)};
}

}  // namespace orvanta
