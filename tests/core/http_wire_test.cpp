#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/chunked_body.hpp"
#include "core/multipart_form.hpp"
#include "core/request_head.hpp"

namespace orvanta {
namespace {

constexpr std::uint64_t kCap = 1000;

// Feeds the bytes in pieces of the given size, keeping what the decoder
// leaves unused, as a connection does. With `direct`, a piece that comes
// while a chunk's data is awaited and nothing is left unused goes into the
// body as far as that data reaches, as a connection reads it.
ChunkedBody::Step feedInPieces(std::string_view wire, std::size_t piece, std::string& body,
                               bool direct = false) {
  ChunkedBody decoder(kCap);
  std::string in;
  ChunkedBody::Step step = ChunkedBody::Step::NeedMore;
  for (std::size_t at = 0; at < wire.size() && step == ChunkedBody::Step::NeedMore; at += piece) {
    std::string_view fresh = wire.substr(at, piece);
    if (direct && in.empty() && decoder.dataLeft() > 0) {
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>(fresh.size(), decoder.dataLeft()));
      body.append(fresh.substr(0, n));
      decoder.tookData(n);
      fresh.remove_prefix(n);
    }
    in += fresh;
    std::size_t used = 0;
    step = decoder.feed(in, used, body);
    in.erase(0, used);
    // The body grows only as far as the decoder asks, a byte at a time here.
    while (step == ChunkedBody::Step::NeedRoom) {
      EXPECT_GT(decoder.wanted(), 0u);
      body.reserve(body.size() + 1);
      step = decoder.feed(in, used, body);
      in.erase(0, used);
    }
  }
  return step;
}

TEST(ChunkedBody, DecodesWhateverPiecesTheBytesArriveIn) {
  const std::string wire =
      "4;name=value\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\n"
      "Trailer: x\r\n\r\n";
  for (bool direct : {false, true}) {
    for (std::size_t piece : {wire.size(), std::size_t{7}, std::size_t{1}}) {
      SCOPED_TRACE(testing::Message() << "piece " << piece << (direct ? ", data direct" : ""));
      std::string body;
      EXPECT_EQ(feedInPieces(wire, piece, body, direct), ChunkedBody::Step::Done);
      EXPECT_EQ(body, "Wikipedia in\r\n\r\nchunks.");
    }
  }
}

// A broken size is judged at its first bad byte, without waiting for the
// line's end; sizes over the cap before any of their data is read.
TEST(ChunkedBody, RefusesBrokenAndOversizedChunksAtOnce) {
  struct Case {
    const char* name;
    std::string wire;
    ChunkedBody::Step step;
  } cases[] = {
      {"negative size", "-", ChunkedBody::Step::Bad},
      {"blank before the size", " 5\r\n", ChunkedBody::Step::Bad},
      {"no digits", "zz", ChunkedBody::Step::Bad},
      {"junk after the digits", "5x", ChunkedBody::Step::Bad},
      {"data longer than its size", "2\r\nabc\r\n", ChunkedBody::Step::Bad},
      {"over the cap", "3E9\r\n", ChunkedBody::Step::TooLarge},
      {"over the cap with the chunks before", "3E0\r\n" + std::string(992, 'a') + "\r\n9\r\n",
       ChunkedBody::Step::TooLarge},
      {"past 64 bits", "10000000000000000\r\n", ChunkedBody::Step::TooLarge},
      {"size still arriving", "1f", ChunkedBody::Step::NeedMore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body;
    EXPECT_EQ(feedInPieces(c.wire, c.wire.size(), body), c.step);
  }
}

// Where a head ends is found from the part a connection holds and the bytes
// that came after it, wherever the two meet: the connection passes over
// blank lines before a head and has scanned what it holds.
TEST(RequestHead, AHeadsEndIsFoundWhereverItsBytesAreSplit) {
  struct Case {
    const char* name;
    std::string wire;
    std::size_t headEnd;  // 0: none
  } cases[] = {
      {"CRLF, a request after it", "GET / HTTP/1.1\r\nHost: a\r\n\r\nGET /next", 27},
      {"bare LF, a body after it", "POST / HTTP/1.1\nHost: a\n\nbody", 25},
      {"blank lines before it", "\r\n\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", 30},
      {"no end yet", "GET / HTTP/1.1\r\nHost: a\r\n\r", 0},
  };
  for (const Case& c : cases) {
    const std::size_t last = c.headEnd == 0 ? c.wire.size() : c.headEnd;
    for (std::size_t split = 0; split < last; ++split) {
      SCOPED_TRACE(testing::Message() << c.name << ", split at " << split);
      std::string_view held = std::string_view(c.wire).substr(0, split);
      held.remove_prefix(std::min(held.find_first_not_of("\r\n"), held.size()));
      HeadScan scan;
      ASSERT_EQ(findHeadEnd(held, scan), 0u);
      const std::size_t expected = c.headEnd == 0 ? 0 : c.headEnd - split;
      EXPECT_EQ(headEndAfter(held, scan, std::string_view(c.wire).substr(split)), expected);
    }
  }
}

TEST(MultipartForm, ReadsFieldsAndFiles) {
  const std::string body =
      "preamble\r\n--b0undary\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n\r\n"
      "two\r\nlines\r\n--b0undary  \r\n"
      "Content-Disposition: form-data; name=\"file\"; filename=\"C:\\dir\\a;b.xlsx\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n"
      "PK\x03\x04--b0undar\r\n--b0undary--\r\nepilogue";
  auto parts = readMultipartForm("multipart/form-data; boundary=\"b0undary\"", body, 16);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].field, "note");
  EXPECT_EQ((*parts)[0].filename, "");
  EXPECT_EQ((*parts)[0].content, "two\r\nlines");
  EXPECT_EQ((*parts)[1].field, "file");
  EXPECT_EQ((*parts)[1].filename, "C:\\dir\\a;b.xlsx");
  EXPECT_EQ((*parts)[1].contentType, "application/octet-stream");
  EXPECT_EQ((*parts)[1].content, "PK\x03\x04--b0undar");
}

TEST(MultipartForm, RefusesBodiesThatAreNoForm) {
  const std::string part = "--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx";
  struct Case {
    const char* name;
    const char* contentType;
    std::string body;
  } cases[] = {
      {"no boundary", "multipart/form-data", part + "\r\n--b--\r\n"},
      {"no closing delimiter", "multipart/form-data; boundary=b", part},
      {"no header block end", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data\r\n--b--\r\n"},
      {"no delimiter at all", "multipart/form-data; boundary=b", "just text"},
  };
  for (const Case& c : cases) {
    auto parts = readMultipartForm(c.contentType, c.body, 16);
    ASSERT_FALSE(parts) << c.name;
    EXPECT_EQ(parts.error(), FormFault::NotAForm) << c.name;
  }
  EXPECT_TRUE(isMultipartForm("Multipart/Form-Data; boundary=b"));
  EXPECT_FALSE(isMultipartForm("multipart/mixed; boundary=b"));
}

}  // namespace
}  // namespace orvanta
