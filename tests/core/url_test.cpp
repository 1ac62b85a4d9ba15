/*
 * Checks how references resolve against a base address, how an address splits into parts and is
 * joined again, and how query and path text is escaped. The resolving tests compare whole strings,
 * so any change in case, escapes or dot segments shows. parseURL reports failure through an empty
 * optional, whereas absURL falls back to the reference as given and urlHost to an empty string.
 */
#include "core/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

struct ResolveCase {
  const char* ref;
  const char* want;
};

// The normal and abnormal examples of RFC 3986 section 5.4.
TEST(AbsURL, ResolvesTheStandardExamples) {
  // References replace what follows the last slash of the path, so they resolve from /b/c/.
  // Climbing past the root stops there: "../../../g" gives "/g". Dot segments are removed from the
  // path only, hence "g?y/../x" keeps its query whole. "http:g" has a scheme of its own and is not
  // merged with the base, although the schemes match.
  const char* base = "http://a/b/c/d;p?q";
  const ResolveCase cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      // abnormal
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const auto& c : cases) EXPECT_EQ(absURL(base, c.ref), c.want) << c.ref;
}

TEST(AbsURL, PageLinksAndUnparsableInput) {
  struct Case {
    const char* name;
    const char* base;
    const char* ref;
    const char* want;
  };
  // When either the base or the reference does not parse, the reference comes back untouched, even
  // its line feed. "1a:b" fails because a scheme cannot start with a digit and a relative path
  // cannot have a colon in its first segment. A base without a path still gets a slash before the
  // joined reference.
  const Case cases[] = {
      {"host_only_base", "https://www.nsf.gov", "funding/pgm.jsp",
       "https://www.nsf.gov/funding/pgm.jsp"},
      {"absolute_ref_dots_removed", "https://x.org/a/", "HTTPS://y.org/a/../b", "https://y.org/b"},
      {"port_kept", "http://127.0.0.1:40123/list/", "item?id=1",
       "http://127.0.0.1:40123/list/item?id=1"},
      {"space_escaped", "https://x.org/docs/", "My File.pdf", "https://x.org/docs/My%20File.pdf"},
      {"escapes_kept", "https://x.org/", "a%20b?q=%2F", "https://x.org/a%20b?q=%2F"},
      {"mailto_kept", "https://x.org/", "mailto:grants@x.org", "mailto:grants@x.org"},
      {"bad_escape_returns_ref", "https://x.org/", "a%zzb", "a%zzb"},
      {"control_char_returns_ref", "https://x.org/", "a\nb", "a\nb"},
      {"colon_in_first_segment_returns_ref", "https://x.org/", "1a:b", "1a:b"},
      {"bad_base_returns_ref", "http://x.org:port/", "page", "page"},
      {"bad_host_returns_ref", "https://x.org/", "http://a b/", "http://a b/"},
  };
  for (const auto& c : cases) EXPECT_EQ(absURL(c.base, c.ref), c.want) << c.name;
}

TEST(ParseURL, SplitsComponents) {
  auto u = parseURL("HTTP://user@[::1]:8080/p/a?x=1&y=#frag");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->scheme, "http");
  EXPECT_EQ(u->userinfo, "user");
  EXPECT_EQ(u->host, "[::1]");
  EXPECT_EQ(u->port, "8080");
  EXPECT_EQ(u->path, "/p/a");
  EXPECT_EQ(u->query, "x=1&y=");
  EXPECT_EQ(u->fragment, "frag");
  EXPECT_TRUE(u->hasAuthority && u->hasQuery && u->hasFragment);
  // The round trip is not byte for byte: the scheme comes back in lower case.
  EXPECT_EQ(urlString(*u), "http://user@[::1]:8080/p/a?x=1&y=#frag");

  // Empty query and fragment are told from absent ones by the has flags alone; without them "/x?#"
  // would be written back as "/x".
  auto empties = parseURL("/x?#");
  ASSERT_TRUE(empties.has_value());
  EXPECT_TRUE(empties->hasQuery && empties->hasFragment && !empties->hasAuthority);
  EXPECT_EQ(urlString(*empties), "/x?#");
}

TEST(URLHost, LowerCasedWithPortWhenGiven) {
  EXPECT_EQ(urlHost("https://WWW.NSF.gov/funding"), "www.nsf.gov");
  EXPECT_EQ(urlHost("http://127.0.0.1:40123/x"), "127.0.0.1:40123");
  // A reference without a host and an address that does not parse both give an empty string, so
  // the caller cannot tell them apart.
  EXPECT_EQ(urlHost("/relative/path"), "");
  EXPECT_EQ(urlHost("http://bad host/"), "");
}

TEST(QueryEscaping, SpaceAsPlusAndUnreservedKept) {
  EXPECT_EQ(queryEscape("a b&c=d/é~-_."), "a+b%26c%3Dd%2F%C3%A9~-_.");
  // A blank becomes %20 in a path but a plus in a query, so a literal plus must be escaped here.
  EXPECT_EQ(pathEscape("a b+c"), "a%20b%2Bc");
  // Pairs are sorted by key only, and equal keys keep the order given: a=1 stays ahead of a=0.
  EXPECT_EQ(encodeQuery({{"rows", "25"}, {"keyword", "climate change"}, {"a", "1"}, {"a", "0"}}),
            "a=1&a=0&keyword=climate+change&rows=25");
  EXPECT_EQ(encodeQuery({}), "");
}

}  // namespace
}  // namespace orvanta
