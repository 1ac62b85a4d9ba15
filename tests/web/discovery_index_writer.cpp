// Writes the small funded-project discovery index of the page tests into the
// folder given as the only argument (its discovery_index subfolder).

#include <cstdio>
#include <filesystem>

#include "support/discovery_index_builder.hpp"

using orvanta::test_support::DiscoveryIndexLayout;
using orvanta::test_support::DiscoveryTestProject;

namespace {

// A project carries its details in one of two ways: q1 and q2 leave title, program and agency
// empty and give them inside metadataJSON, while q3 and c1 fill the fields and leave metadataJSON
// empty.
DiscoveryTestProject project(std::string id, std::string title, std::string program,
                             std::string agency, std::map<std::string, std::int16_t> terms,
                             std::string metadataJSON = "") {
  DiscoveryTestProject p;
  p.id = std::move(id);
  p.title = std::move(title);
  p.program = std::move(program);
  p.agency = std::move(agency);
  p.terms = std::move(terms);
  p.metadataJSON = std::move(metadataJSON);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  // Status 2 marks wrong usage, and nothing has been written at that point.
  if (argc != 2) {
    std::fputs("usage: discovery_index_writer <funding-intelligence folder>\n", stderr);
    return 2;
  }
  DiscoveryIndexLayout layout;
  // Term weights are 16-bit, so 32767 is the highest possible. The three "quantum" projects have
  // clearly separated weights, 32767, 16000 and 9000, and c1 shares no term with them. The records
  // also differ in how complete they are: q2 lacks the abstract, organization and programRefs that
  // q1 has, and its url is a javascript: one where q1 has an https address.
  layout.projects = {
      project("q1", "", "", "", {{"quantum", 32767}, {"sensor", 20000}},
              R"j({"id":"q1","awardId":"2100001","title":"Quantum sensor networks for coastal monitoring",)j"
              R"j("abstract":"Entangled quantum sensors measure coastal change.","program":"Quantum Leap",)j"
              R"j("agency":"NSF","year":2021,"organization":"QRU","source":"NSF",)j"
              R"j("url":"https://www.nsf.gov/awardsearch/2100001",)j"
              R"j("programRefs":[{"label":"Quantum Leap"},{"label":"Coastlines and People"}]})j"),
      project("q2", "", "", "", {{"quantum", 16000}},
              R"j({"id":"q2","awardId":"2100002","title":"Quantum dots in imaging","program":"Biophotonics",)j"
              R"j("agency":"NSF","year":2019,"source":"NSF","url":"javascript:alert(1)"})j"),
      project("q3", "Quantum error budgets", "Quantum Leap", "NSF", {{"quantum", 9000}}),
      project("c1", "Coral reef acoustics", "Oceans", "NOAA", {{"coral", 30000}}),
  };
  orvanta::test_support::writeDiscoveryIndex(std::filesystem::path(argv[1]) / "discovery_index",
                                             layout);
  return 0;
}
