#pragma once

// Research written about the words that also name funding mechanisms:
// training as an intervention, students, teachers, trainees or the workforce
// as study subjects, museums, classrooms and curricula as settings or data,
// careers as an outcome, programme acronyms that are scientific terms
// (NRT, IRES, RTG, ERC), activity codes inside citations and amino-acid
// residues that read like activity codes. Every text here proposes research,
// never a training programme, a centre or a fellowship.

#include <string>
#include <vector>

namespace orvanta::test_support {

// Single sentences, each to be added to an abstract of research.
const std::vector<std::string>& researchTopicSentences();

// Whole ideas of a few sentences each.
const std::vector<std::string>& researchTopicIdeas();

}  // namespace orvanta::test_support
