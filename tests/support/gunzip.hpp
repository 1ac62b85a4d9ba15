#pragma once

// The bytes a gzip body stands for; a test failure when it is not whole gzip.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sources/gzip_stream.hpp"

namespace orvanta::test_support {

inline std::string gunzip(std::string_view bytes) {
  GzipStream stream;
  std::string out;
  bool ok = stream.feed(bytes, [&](std::string_view piece) {
    out.append(piece);
    return true;
  });
  EXPECT_TRUE(ok && stream.complete()) << stream.error();
  return out;
}

}  // namespace orvanta::test_support
