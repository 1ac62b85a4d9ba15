#pragma once

// Texts that tell a plain statement of what a text applies for from the same
// words in other senses. Research ideas that use activity codes of the
// catalogue's list as residues, marks, diagnoses, strains, time points,
// participants or software, programme names and acronyms as scientific terms
// or as the subject studied, and "parent", "program", "application",
// "proposal" and "fellowship" in their ordinary senses; proposals of a
// training, career, infrastructure, centre or commercial kind worded in
// words the mechanism lists do not hold; and applications that state their
// programme or code about themselves in forms other than an opening
// "this ... application" (a resubmission, a statement late in the text, a
// code in brackets in a title, a name beside "Site" or "request").

#include <string>
#include <vector>

#include "support/mechanism_statement_cases.hpp"

namespace orvanta::test_support {

// Research ideas, each stating no application.
const std::vector<std::string>& otherSenseResearchIdeas();

// Single sentences of that kind, each to be added to an abstract of research.
const std::vector<std::string>& otherSenseSentences();

// Proposals of another mechanism than research, in new words.
const std::vector<KindProposal>& newWordProposals();

// Applications that state their programme or code about themselves.
const std::vector<StatedApplication>& plainStatements();

// Single sentences stating an application, each to be added anywhere to an
// abstract of research.
const std::vector<StatedApplication>& statementSentences();

}  // namespace orvanta::test_support
