// The readers of fetched HTML pages: text, links, headings, NSF programme
// pages and Board of Regents pages.

#include "core/clock.hpp"
#include "core/html_entities.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "fuzz_support.hpp"
#include "sources/bor_sources.hpp"
#include "sources/direct_sources.hpp"
#include "sources/nsf_page.hpp"
#include "sources/page_links.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One branch hands clock::now() to its parser, so the clock has to stand still for an input to
  // give the same result on every run.
  orvanta::fuzz::settleTime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  constexpr std::string_view url = "https://www.example.org/funding/programs.html";
  const auto [branch, html] = fuzz::choose(fuzz::inputText(data, size), 4);
  // Stripping and entity decoding run before the switch, so every input exercises them whichever
  // branch it picks. Two of the branches read the stripped text again.
  const std::string plain = stripHTML(html);
  decodeHTMLEntities(html);
  switch (branch) {
    case 0:
      parseNSFPage(url, html, plain);
      extractMoneyFromNSF(plain);
      extractExpectedAwards(plain);
      break;
    case 1:
      anchorPairs(url, html);
      headingCards(url, html);
      break;
    case 2: {
      // Made anew for each input, so that nothing left in it can reach the next one.
      SourceHealth board;
      board.ID = "bor";
      board.Name = "Board of Regents";
      parseBORFundingPage(url, html, clock::now(), board);
      borHeadingCards(url, html);
      borRFPCatalogLinks(url, html);
      break;
    }
    // With four branches this is branch 3 alone.
    default:
      synopsisOf(lowerPlainText(html));
      firstCurrentDate(plain);
      break;
  }
  return 0;
}
