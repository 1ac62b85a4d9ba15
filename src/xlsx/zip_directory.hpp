#pragma once

// Where the entries of a zip archive lie in its bytes, read from the central
// directory, so that entries whose data overlap can be refused: each such
// entry would inflate the same compressed bytes again, and a small upload
// could name one large stream many times.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace orvanta {

// One entry: its name and the bytes from its local header to the end of its
// compressed data.
struct ZipEntrySpan {
  std::string name;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// The entries in central-directory order (Zip64 sizes and offsets included);
// fails when the directory or a local header lies outside the bytes.
Result<std::vector<ZipEntrySpan>> zipEntrySpans(std::string_view bytes);

// Fails, naming the first two in order of their start (then of the list),
// when any two entries' spans overlap.
Status checkEntriesApart(std::vector<ZipEntrySpan> spans);

}  // namespace orvanta
