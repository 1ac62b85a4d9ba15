#pragma once

// A small streaming zip writer: Deflate entries written straight to a byte
// sink, with zero entry times and no extra fields, so a package depends only
// on its content.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "xlsx/text_out.hpp"

namespace orvanta {

// Where written bytes go; an error stops the writing.
using ByteSink = std::function<Status(std::string_view)>;

class ZipWriter {
 public:
  explicit ZipWriter(ByteSink sink, int level = 6);

  // Adds one entry whose content fill writes into the given output.
  Status addEntry(std::string_view name, const std::function<void(TextOut&)>& fill);
  Status addEntry(std::string_view name, std::string_view content);
  // Writes the central directory.
  Status close();

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
  };

  Status emit(std::string_view bytes);

  ByteSink sink_;
  int level_;
  std::uint64_t written_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace orvanta
