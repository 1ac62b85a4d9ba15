#include "support/kind_reading_tables.hpp"

#include <cstdio>
#include <string>

#include "support/kind_reading_cases.hpp"

namespace orvanta::test_support {
namespace {

using Family = ideaMatchMechanismFamily;

bool readsAs(const ideaMatchMechanismReading& r, Family kind) {
  return r.Family && ofKind(kind, *r.Family);
}

void printProposalKinds(const std::vector<CallReading>& calls) {
  for (ProposalKind kind :
       {ProposalKind::EquipmentReplacedOrShared, ProposalKind::SystemBuiltAndRun,
        ProposalKind::CompanySelling, ProposalKind::PeopleTrained, ProposalKind::CentreFormed}) {
    int proposals = 0, asKind = 0, capped = 0, cappedPairs = 0, pairs = 0;
    for (const KindedProposal& p : activityProposals()) {
      if (p.Kind != kind) continue;
      const ideaMatchMechanismReading r = ideaMatchReadMechanism(p.Text);
      const AgainstKind own = againstKind(r, familyOfProposal(kind), calls);
      ++proposals;
      asKind += readsAs(r, familyOfProposal(kind));
      capped += own.Capped > 0;
      cappedPairs += own.Capped;
      pairs += own.Calls;
    }
    std::printf(
        "proposals, %s: %d, %d reading as their kind, %d capped by a call of their kind (%d of "
        "%d pairs)\n",
        proposalKindName(kind), proposals, asKind, capped, cappedPairs, pairs);
  }
}

void printResearchAndNeither(const std::vector<CallReading>& calls) {
  int asResearch = 0, cappedPairs = 0, otherPairs = 0, cappingNone = 0;
  for (const std::string& text : statedResearchIdeas()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(text);
    asResearch += r.Family.value_or(Family::Research) == Family::Research;
    int capped = 0;
    for (const CallReading& c : calls) {
      if (!c.Reading.Family || researchCall(c.Reading)) continue;
      ++otherPairs;
      capped += ideaMatchMechanismCompatibility(r, c.Reading).Score < 50;
    }
    cappedPairs += capped;
    cappingNone += capped == 0;
  }
  std::printf(
      "stated research ideas: %zu, %d reading as research, capped by %d of %d pairs with calls "
      "of another kind, %d capped by none\n",
      statedResearchIdeas().size(), asResearch, cappedPairs, otherPairs, cappingNone);
  int capping = 0, pairs = 0;
  for (const std::string& text : neitherTexts()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(text);
    for (const CallReading& c : calls) {
      ++pairs;
      capping += ideaMatchMechanismCompatibility(r, c.Reading).Score < 50;
    }
  }
  std::printf("texts of neither kind: %zu, capped in %d of %d pairs\n", neitherTexts().size(),
              capping, pairs);
}

}  // namespace

void printKindReadingTables(const std::vector<CallReading>& calls) {
  printProposalKinds(calls);
  printResearchAndNeither(calls);
}

}  // namespace orvanta::test_support
