#pragma once

// Texts that tell what an idea proposes to do. Proposals of an activity
// other than research (equipment replaced or shared, systems built and run
// for others, companies founded and selling, people trained, centres formed)
// worded without the words the mechanism lists hold for their kind, some of
// them with research words in other senses ("a campus research data
// system", "thirty research groups"); research ideas that state a question,
// a hypothesis, an aim, a test or a measurement of what they study; and texts
// that state neither.

#include <string>
#include <vector>

#include "support/mechanism_statement_cases.hpp"

namespace orvanta::test_support {

// What kind of activity a proposal is: the five kinds the tables hold, and
// the mechanism family each is a proposal of.
enum class ProposalKind {
  EquipmentReplacedOrShared,
  SystemBuiltAndRun,
  CompanySelling,
  PeopleTrained,
  CentreFormed
};

struct KindedProposal {
  ProposalKind Kind;
  std::string Text;
};

ideaMatchMechanismFamily familyOfProposal(ProposalKind kind);
const char* proposalKindName(ProposalKind kind);

// At least twenty proposals of every kind, in words the mechanism lists did
// not hold for their kind when they were written.
const std::vector<KindedProposal>& activityProposals();

// Research ideas, each stating what it asks, tests or measures.
const std::vector<std::string>& statedResearchIdeas();

// Texts that state neither research nor an activity of another kind.
const std::vector<std::string>& neitherTexts();

}  // namespace orvanta::test_support
