// Feeds, sitemaps, robots files, the extract index page and feed dates.

#include "sources/feeds.hpp"

#include "fuzz_support.hpp"
#include "sources/grants_xml.hpp"
#include "sources/nsf_catalog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  // The first byte modulo 5 picks one parser, and the rest of the input is its text; an empty
  // input goes to parseFeed with empty text.
  const auto [branch, rest] = fuzz::choose(fuzz::inputText(data, size), 5);
  switch (branch) {
    case 0:
      parseFeed(rest);
      break;
    case 1:
      parseSitemapLocs(rest);
      break;
    case 2:
      parseRobotsSitemaps(rest);
      break;
    case 3:
      latestExtractURLs(rest);
      break;
    default:
      parseFeedDate(rest);
      break;
  }
  return 0;
}
