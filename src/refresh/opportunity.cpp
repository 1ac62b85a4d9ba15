/*
 * Builds record ids by putting a collector prefix before the source's own id or a stableID of
 * identifying texts, and tests references for sameness.
 */
#include "refresh/opportunity.hpp"

#include "core/ids.hpp"

namespace orvanta {

std::string nsfOpportunityID(std::string_view number, std::string_view title) {
  return "nsf-" + stableID({number, title});
}

std::string grantsGovOpportunityID(std::string_view opportunityID) {
  return "gg-" + std::string(opportunityID);
}

std::string directOpportunityID(std::string_view sourceID, std::string_view url,
                                std::string_view title) {
  return "direct-" + stableID({sourceID, url, title});
}

// SourceClass and RetrievedAt are left out, so a later reading still compares equal.
bool sameSourceRef(const SourceRef& a, const SourceRef& b) {
  return a.Source == b.Source && a.URL == b.URL && a.ExternalID == b.ExternalID;
}

}  // namespace orvanta
