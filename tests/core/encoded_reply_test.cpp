// Replies encoded once: their validators, the gzip choice and the shared bytes.

#include "core/encoded_reply.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/http.hpp"
#include "support/gunzip.hpp"

namespace orvanta {
namespace {

using test_support::gunzip;

TEST(EncodedReply, IfNoneMatchNamesTheTag) {
  struct Case {
    const char* name;
    const char* header;
    bool hits;
  };
  // The header is a list of quoted tags, compared whole: "a-11" must not match by its prefix, and
  // a-1 without quotes is no tag. The weak mark W/ is ignored, and * matches whatever the tag is.
  for (const Case& c : {
           Case{"the tag", R"("a-1")", true},
           Case{"in a list", R"("x", "a-1" ,"y")", true},
           Case{"a weak copy", R"(W/"a-1")", true},
           Case{"any", "*", true},
           Case{"another tag", R"("a-2")", false},
           Case{"unquoted", "a-1", false},
           Case{"a longer tag", R"("a-11")", false},
           Case{"absent", "", false},
       }) {
    EXPECT_EQ(ifNoneMatchHits(c.header, R"("a-1")"), c.hits) << c.name;
  }
}

TEST(EncodedReply, AcceptEncodingAcceptsGzip) {
  struct Case {
    const char* header;
    bool accepts;
  };
  // The coding name is compared whole and without regard to case, with x-gzip as a second name for
  // gzip. A weight of zero, however many decimals it has, means the client refuses it.
  for (const Case& c : {
           Case{"gzip", true},
           Case{"gzip, deflate, br", true},
           Case{"deflate, GZIP;q=0.5", true},
           Case{"x-gzip", true},
           Case{"gzip;q=0", false},
           Case{"gzip; q=0.000", false},
           Case{"identity", false},
           Case{"gzipped", false},
           Case{"", false},
       }) {
    EXPECT_EQ(acceptsGzip(c.header), c.accepts) << c.header;
  }
}

TEST(EncodedReply, GzipInflatesToTheBytes) {
  std::string big;
  // The multiplied counter varies the digits, so the text is repetitive but not a plain copy of
  // one block.
  for (int i = 0; big.size() < 300000; ++i) big += "{\"id\":" + std::to_string(i * 7919) + "},";
  // The empty and one-byte inputs check that a valid stream comes out even with nothing to
  // compress.
  for (const std::string& bytes : {std::string(), std::string("x"), big}) {
    EXPECT_EQ(gunzip(gzipFast(bytes)), bytes) << bytes.size() << " bytes";
  }
  // The fast setting must still save at least two thirds on JSON-like text.
  EXPECT_LT(gzipFast(big).size(), big.size() / 3);
}

// An empty argument adds no header at all, so the request looks like one from a client that never
// sent it.
Request requestWith(std::string method, std::string ifNoneMatch, std::string acceptEncoding) {
  Request req;
  req.method = std::move(method);
  if (!ifNoneMatch.empty()) req.headers.emplace("If-None-Match", ifNoneMatch);
  if (!acceptEncoding.empty()) req.headers.emplace("Accept-Encoding", acceptEncoding);
  return req;
}

TEST(EncodedReply, SendsTheSharedBytesOrNotModified) {
  // The tag is given with its quotes, since it goes into the ETag header as it stands.
  auto encoded = std::make_shared<const EncodedReply>("{\"a\":1}\n", "\"t-1\"", "application/json");

  Reply plain;
  sendEncoded(requestWith("GET", "\"t-0\"", ""), plain, encoded);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.content(), "{\"a\":1}\n");
  // Equal addresses show that the reply points into the shared object. Equal text alone would also
  // pass for a copy.
  EXPECT_EQ(plain.content().data(), encoded->bytes().data()) << "shared, not copied";
  EXPECT_EQ(plain.header("ETag"), "\"t-1\"");
  EXPECT_EQ(plain.header("Content-Type"), "application/json");
  EXPECT_EQ(plain.header("Content-Encoding"), "");

  Reply gzipped;
  sendEncoded(requestWith("GET", "", "gzip, deflate"), gzipped, encoded);
  EXPECT_EQ(gzipped.header("Content-Encoding"), "gzip");
  EXPECT_EQ(gunzip(gzipped.content()), encoded->bytes());
  // The compressed form is kept in the shared object, so a later request gets the same buffer
  // without compressing again.
  EXPECT_EQ(gzipped.content().data(), encoded->gzipped().data()) << "made once";

  for (const char* method : {"GET", "HEAD"}) {
    Reply same;
    // The client also accepts gzip here, but a matching tag comes first and the reply has no body.
    sendEncoded(requestWith(method, "\"t-1\"", "gzip"), same, encoded);
    EXPECT_EQ(same.status, 304) << method;
    EXPECT_EQ(same.content(), "") << method;
    EXPECT_EQ(same.header("ETag"), "\"t-1\"") << method;
  }
  Reply post;
  sendEncoded(requestWith("POST", "\"t-1\"", ""), post, encoded);
  EXPECT_EQ(post.status, 200) << "only a read is answered from the client's copy";
}

}  // namespace
}  // namespace orvanta
