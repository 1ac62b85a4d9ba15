#pragma once

// Collectors for the funders whose official pages need rules of their own to
// tell whether a call is open now: the corporate programmes of Microsoft
// Research, Meta AI and Amazon Research Awards, and the foundations Schmidt
// Sciences, Alfred P. Sloan and Knight. Each reads the funder's own wording;
// a confirmed absence of calls is "OK" without records, "ERROR" means the
// first page was not read.

#include <optional>
#include <string_view>
#include <vector>

#include "sources/direct_sources.hpp"

namespace orvanta {

// Programme pages linked from the academic-programs catalog (at most 60,
// read 8 at a time) that are open or name a live date.
CollectResult collectMicrosoftResearch(Fetcher& fetcher, const SourceHealth& row);
// The calls listed under "Open Proposals" of the request-for-proposals page.
CollectResult collectMetaRFPs(Fetcher& fetcher, const SourceHealth& row);
// The closed-cycle answer, else the page's call-for-proposals links validated.
CollectResult collectAmazonResearch(Fetcher& fetcher, const SourceHealth& row);

// The Apply cards of the opportunities page.
CollectResult collectSchmidt(Fetcher& fetcher, const SourceHealth& row);
struct SchmidtCalls {
  std::vector<Opportunity> records;
  bool catalogMarker = false;  // the page says it lists current open calls
};
SchmidtCalls schmidtOpenCallsFromHTML(std::string_view html, const SourceHealth& row);

// The year-round grant process and the current research fellowship cycle.
CollectResult collectSloan(Fetcher& fetcher, const SourceHealth& row);
std::optional<Opportunity> sloanFellowshipFromText(std::string_view plainText,
                                                   std::string_view pageURL,
                                                   const SourceHealth& row);

// The funding policy, the cities challenge and the policy page's call links.
CollectResult collectKnight(Fetcher& fetcher, const SourceHealth& row);
bool knightFundingPolicyOK(std::string_view plainText);
bool knightChallengeClosed(std::string_view plainText);

}  // namespace orvanta
