#pragma once

// Statements of what a text applies for, in the few forms that state one
// about the text itself, beside research sentences that put activity codes
// and programme names near the same words without applying for anything:
// residues, keratins, diagnosis codes, mouse ages and grade bands named like
// codes; applications that are past, negated or someone else's; codes that
// are the object of another noun or followed by a verb or a conjunction;
// awards held or extended; programmes, their sites, records, recipients or
// applicants as what is studied; and sentences ending in a bracketed
// abbreviation.

#include <string>
#include <vector>

#include "support/mechanism_statement_cases.hpp"

namespace orvanta::test_support {

// Single sentences of research, each stating no application, to be put
// first, in the middle or last in an abstract of research.
const std::vector<std::string>& unstatedApplicationSentences();

// Research titles on a line of their own, each stating no application, to be
// put above an abstract of research.
const std::vector<std::string>& researchTitleLines();

// Single sentences stating what the text applies for, to be put first, in
// the middle or last in an abstract of research.
const std::vector<StatedApplication>& closedFormStatements();

// Titles on a line of their own that label the text with its code, to be
// put above an abstract of research.
const std::vector<StatedApplication>& statedTitleLines();

// Texts that name their own programme or code outside those forms (a
// sentence ending in its bracketed code, a programme opening a sentence,
// "I am a candidate for", "As an F31 applicant"): they state nothing a
// research call is told of.
const std::vector<std::string>& applicationsOutsideTheForms();

}  // namespace orvanta::test_support
