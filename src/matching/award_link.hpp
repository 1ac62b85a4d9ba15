#pragma once

// Whether a ledger award came from the sponsor programme of an opportunity,
// and with what confidence.

#include <cstdint>
#include <string>

#include "funding/funding_records.hpp"
#include "matching/program_tokens.hpp"
#include "matching/static_profiles.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

// The link of one award to one opportunity (memory only).
struct awardOpportunityProgramLink {
  bool Matched = false;
  // 89 to 100 when matched, else 0.
  std::int64_t Confidence = 0;
  // A programme label, "activity:", "solicitation:" or "acronym:" with the
  // shared value, "program-title" or "award-prefix"; empty when not matched.
  std::string Identity{};
  std::string Reason{};
};

// What the link reads of an opportunity.
struct OpportunityProgramIdentity {
  std::string SponsorKey{};
  std::string ProgramLabel{};
  // Activity codes of the number and title.
  StringSet ActivityCodes{};
  // Of the number and the title.
  StringSet SolicitationNumbers{};
  // Acronyms and phrase tokens of the title.
  StringSet ProgramAcronyms{};
  StringSet ProgramPhraseTokens{};
};

// What the link reads of a ledger award.
struct AwardProgramIdentity {
  std::string SponsorKey{};
  std::string TitleProgramLabel{};
  // The title label, else the label of the programme field.
  std::string Program{};
  // Activity codes of the programme field, award number and project number.
  StringSet ActivityCodes{};
  // Of the programme field, the title and the notes.
  StringSet SolicitationNumbers{};
  // Acronyms of the title's programme prefix, or without a title label of the
  // programme field and that prefix.
  StringSet IdentityProgramAcronyms{};
  // Phrase tokens of the programme field and of the title's prefix.
  StringSet ProgramPhraseTokens{};
  StringSet AwardProgramPrefixTokens{};
  bool HasProgramField = false;
};

OpportunityProgramIdentity opportunityProgramIdentity(const Opportunity& opportunity);
AwardProgramIdentity awardProgramIdentity(const FundedProject& project);
// The identity the award's static profile already holds.
AwardProgramIdentity awardProgramIdentity(const AwardProjectStaticProfile& profile,
                                          const FundedProject& project);

// The link rules over two ready identities. Identities without activity codes
// never link on a code.
awardOpportunityProgramLink linkProgramIdentities(const AwardProgramIdentity& award,
                                                  const OpportunityProgramIdentity& opportunity);

// The link rules computed from the two records.
awardOpportunityProgramLink linkAwardToOpportunityProgram(const FundedProject& project,
                                                          const Opportunity& opportunity);

}  // namespace orvanta
