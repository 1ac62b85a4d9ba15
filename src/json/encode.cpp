/*
 * Writes a chunk to a stdio stream, turning a short write into a failure carrying errno's text.
 */
#include "json/encode.hpp"

#include <cerrno>
#include <cstring>

namespace orvanta::json {

Status writeChunk(std::FILE* f, std::string_view chunk) {
  if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) {
    return fail(std::string("write JSON: ") + std::strerror(errno));
  }
  return {};
}

}  // namespace orvanta::json
