#include "funding/funded_project_key.hpp"

#include "core/ids.hpp"
#include "core/text.hpp"

namespace orvanta {

std::string fundedProjectSourceKey(const FundedProject& project) {
  std::string key = toLowerUnicode(trimSpaceView(project.Source));
  if (std::string_view external = trimSpaceView(project.SourceExternalID); !external.empty()) {
    return key + "|" + std::string(external);
  }
  if (!trimSpaceView(project.AwardNumber).empty()) {
    return key + "|award|" + norm(project.AwardNumber);
  }
  return key + "|" + stableID({project.Title, project.Organization, project.StartDate});
}

}  // namespace orvanta
