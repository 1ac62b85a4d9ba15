#pragma once

// Short programme labels ("career", "eager", "sbir", ...) read out of titles
// and programme fields. A label of an NSF-only programme counts only under
// the sponsor key "nsf".

#include <set>
#include <string>
#include <string_view>

#include "funding/funding_records.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

// The labels of the NSF's own programmes.
const std::set<std::string_view>& nsfProgramLabels();
// A label of the NSF's programmes or "sbir" or "sttr".
bool recognisedProgramLabel(std::string_view label);

// The label of the first official programme name the text contains, ignoring
// case, punctuation and "&" for "and"; empty when none.
std::string officialProgramAliasLabel(std::string_view text);
// The label of an official name, else of the first programme word or acronym
// the text holds; empty when none.
std::string programLabel(std::string_view text);
// True when the label is no NSF programme or the sponsor key is "nsf".
bool programLabelSponsorCompatible(std::string_view label, std::string_view sponsorKey);

// The label a title states: in a segment before a colon ("CAREER: ..."), as
// an official name, or as its first word ("SBIR Program ...").
std::string strictTitleProgramLabel(std::string_view title, std::string_view sponsorKey);
// The label of a programme field: an official name, or a label word followed
// only by "program", "award" or "grant".
std::string explicitProgramFieldLabel(std::string_view field, std::string_view sponsorKey);

std::string opportunityProgramLabel(const Opportunity& opportunity);
std::string projectTitleProgramLabel(const FundedProject& project);
// The title label, else the label of the programme field.
std::string projectProgramLabel(const FundedProject& project);

}  // namespace orvanta
