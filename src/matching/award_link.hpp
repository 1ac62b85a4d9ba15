#pragma once

// Whether a ledger award came from the sponsor programme of an opportunity,
// and with what confidence.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

// Bits of the texts the link rules compare, each kind of text (label, code,
// number, acronym, phrase token) marked apart. Every rule needs a text the two
// identities share, so two whose marks have no bit in common cannot link, and
// an award of the call's sponsor is ruled out without comparing its texts.
// Empty for an identity put together by hand: that one is compared in full.
struct LinkMarks {
  enum Kind : std::uint64_t { kLabel = 1, kCode, kNumber, kAcronym, kPhrase };
  std::array<std::uint64_t, 4> Bits{};

  void mark(Kind kind, std::string_view text);
  void markAll(Kind kind, const StringSet& texts);
  bool empty() const { return (Bits[0] | Bits[1] | Bits[2] | Bits[3]) == 0; }
  // True when both sides are marked and share no bit: no rule can link them.
  bool rulesOut(const LinkMarks& other) const {
    return !empty() && !other.empty() &&
           ((Bits[0] & other.Bits[0]) | (Bits[1] & other.Bits[1]) | (Bits[2] & other.Bits[2]) |
            (Bits[3] & other.Bits[3])) == 0;
  }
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
  LinkMarks Marks{};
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
  LinkMarks Marks{};
};

OpportunityProgramIdentity opportunityProgramIdentity(const Opportunity& opportunity);
AwardProgramIdentity awardProgramIdentity(const FundedProject& project);
// The identity with its marks set from its texts; the identities made here
// have them.
OpportunityProgramIdentity withLinkMarks(OpportunityProgramIdentity identity);
AwardProgramIdentity withLinkMarks(AwardProgramIdentity identity);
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
