#pragma once

// Texts that tell a stated funding mechanism from words that only look like
// one. Research ideas holding tokens shaped like activity codes (residues,
// strains, keratins, ICD and postnatal-day codes), surnames and ordinary
// phrases that are also programme names, grants cited in every form, and
// "with application to"; proposals of a training, career, infrastructure,
// centre or commercial kind that name no programme and no code; research that
// studies startups, SBIR or technology transfer; and applications that state
// their programme or code as what they apply for.

#include <string>
#include <vector>

#include "ideamatch/idea_mechanism.hpp"

namespace orvanta::test_support {

// Research ideas, each stating no mechanism.
const std::vector<std::string>& codeShapedResearchIdeas();

// Single sentences of that kind, each to be added to an abstract of research.
const std::vector<std::string>& codeShapedSentences();

// A proposal of another mechanism than research, worded without a programme
// name or an activity code, and the mechanism it proposes.
struct KindProposal {
  ideaMatchMechanismFamily Kind;
  std::string Text;
};
const std::vector<KindProposal>& unstatedProposals();

// Research whose subject is startups, small-business programmes or
// technology transfer.
const std::vector<std::string>& commercialisationResearchIdeas();

// An application that names its programme or activity code as what it
// applies for, and the mechanism it states.
struct StatedApplication {
  ideaMatchMechanismFamily Family;
  std::string Text;
};
const std::vector<StatedApplication>& statedApplications();

}  // namespace orvanta::test_support
