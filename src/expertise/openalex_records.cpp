/*
 * Reads and writes an abstract's inverted index as a JSON object of word to position list, using a
 * hand-written codec because the keys are arbitrary words rather than fixed field names.
 */
#include "expertise/openalex_records.hpp"

#include "json/decode.hpp"
#include "json/writer.hpp"

namespace orvanta {

json::Decoded decodeValue(json::Element e, oaInvertedIndex& out) {
  // A JSON null gives an empty index. After a failure, out still holds the words read so far.
  out.Words.clear();
  if (e.is_null()) return {};
  simdjson::dom::object obj;
  if (e.get_object().get(obj)) return json::wrongType(e, "an object");
  for (const auto& [word, positions] : obj) {
    auto& entry = out.Words.emplace_back(std::string(word), std::vector<std::int64_t>{});
    if (auto r = json::decodeValue(positions, entry.second); !r) {
      // Adds the word to the error, so the message can tell which position list failed.
      r.error().within(word);
      return r;
    }
  }
  return {};
}

void encodeValue(json::Writer& w, const oaInvertedIndex& index) {
  w.raw('{');
  bool first = true;
  for (const auto& [word, positions] : index.Words) {
    if (!first) w.raw(',');
    first = false;
    w.string(word);  // words are outside text: quoted, not written as keys
    w.raw(':');
    w.raw('[');
    for (std::size_t i = 0; i < positions.size(); ++i) {
      if (i > 0) w.raw(',');
      w.integer(positions[i]);
    }
    w.raw(']');
  }
  w.raw('}');
}

}  // namespace orvanta
