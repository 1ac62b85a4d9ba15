/*
 * Reads and writes Crossref dates by year alone, forgiving odd lists inside the object but not a
 * value of another type.
 */
#include "expertise/crossref_records.hpp"

#include "json/decode.hpp"
#include "json/writer.hpp"

namespace orvanta {
namespace {

// The year of a "date-parts" value, 0 for any shape that holds none.
std::int64_t yearOfParts(simdjson::dom::element parts) {
  simdjson::dom::array lists;
  if (parts.get_array().get(lists) || lists.size() == 0) return 0;
  simdjson::dom::array first;
  if (lists.at(0).get_array().get(first) || first.size() == 0) return 0;
  std::int64_t year = 0;
  if (first.at(0).get_int64().get(year)) return 0;
  return year;
}

}  // namespace

// The year is reset first, so null or a missing "date-parts" cannot leave an old one.
json::Decoded decodeValue(json::Element e, crDate& out) {
  out.Year = 0;
  if (e.is_null()) return {};
  simdjson::dom::object obj;
  if (e.get_object().get(obj)) return json::wrongType(e, "an object");
  simdjson::dom::element parts;
  if (!obj.at_key("date-parts").get(parts)) out.Year = yearOfParts(parts);
  return {};
}

// Year 0 is written as null, which decodes to 0 again.
void encodeValue(json::Writer& w, const crDate& date) {
  w.raw(R"({"date-parts":[[)");
  if (date.Year == 0) {
    w.raw("null");
  } else {
    w.integer(date.Year);
  }
  w.raw("]]}");
}

}  // namespace orvanta
