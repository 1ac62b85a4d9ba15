/*
 * Decides whether an award belongs to an opportunity's programme by reducing both records to
 * identities and running an ordered list of rules over them. The identity builders end in
 * withLinkMarks, which condenses the comparable texts into 256 bits, and linkProgramIdentities
 * uses those bits to dismiss pairs before it compares strings. The first rule that fires gives the
 * result, so the order of the rules matters as much as their confidence. Code that changes an
 * identity's texts must set its marks again, or stale bits could dismiss a pair that links.
 */
#include "matching/award_link.hpp"

#include <functional>

#include "core/text.hpp"
#include "matching/award_identity.hpp"
#include "matching/program_label.hpp"
#include "matching/sponsor_key.hpp"

namespace orvanta {

namespace {

awardOpportunityProgramLink linked(std::int64_t confidence, std::string identity,
                                   std::string_view reason) {
  return {.Matched = true,
          .Confidence = confidence,
          .Identity = std::move(identity),
          .Reason = std::string(reason)};
}

// The programme field of the award read against the opportunity's title.
bool programTitleMatches(const AwardProgramIdentity& award,
                         const OpportunityProgramIdentity& opportunity) {
  if (!award.HasProgramField) return false;
  PhraseSimilarity s =
      programPhraseSimilaritySets(award.ProgramPhraseTokens, opportunity.ProgramPhraseTokens);
  // Either route is enough. Three shared tokens at similarity 0.80 pass the first, and containment
  // at 0.70 passes the second whatever the overlap, while containment at 0.60 with two shared
  // tokens fails both.
  return (s.Overlap >= 3 && s.Similarity >= 0.78) || (s.Containment && s.Similarity >= 0.68);
}

// The programme prefix of the award's title read against the opportunity's
// title.
bool awardPrefixMatches(const AwardProgramIdentity& award,
                        const OpportunityProgramIdentity& opportunity) {
  if (award.AwardProgramPrefixTokens.empty()) return false;
  PhraseSimilarity s =
      programPhraseSimilaritySets(award.AwardProgramPrefixTokens, opportunity.ProgramPhraseTokens);
  // Both bars stand 0.04 above those for the programme field, so three shared tokens at 0.80
  // without containment link through the field but not through the prefix.
  return (s.Overlap >= 3 && s.Similarity >= 0.82) || (s.Containment && s.Similarity >= 0.72);
}

// The text whose acronyms identify the award's programme.
std::string identityText(const FundedProject& project, const std::string& titleLabel,
                         const std::string& prefix) {
  // Once the title has given a label, the programme field's own acronyms are left out and cannot
  // link the award.
  if (!titleLabel.empty()) return prefix;
  return prefix.empty() ? project.Program : project.Program + " " + prefix;
}

// Each text that a rule compares has to be marked here and, under the same kind, in the award's
// overload. A text left out on one side could make rulesOut dismiss a pair that a rule would link.
LinkMarks marksOf(const OpportunityProgramIdentity& o) {
  LinkMarks m;
  if (!o.ProgramLabel.empty()) m.mark(LinkMarks::kLabel, o.ProgramLabel);
  m.markAll(LinkMarks::kCode, o.ActivityCodes);
  m.markAll(LinkMarks::kNumber, o.SolicitationNumbers);
  m.markAll(LinkMarks::kAcronym, o.ProgramAcronyms);
  m.markAll(LinkMarks::kPhrase, o.ProgramPhraseTokens);
  return m;
}

LinkMarks marksOf(const AwardProgramIdentity& a) {
  LinkMarks m;
  if (!a.TitleProgramLabel.empty()) m.mark(LinkMarks::kLabel, a.TitleProgramLabel);
  // Shares kLabel with the title label because the opportunity's one label is compared with both.
  // If the title gave the label, this sets the same bit again.
  if (!a.Program.empty()) m.mark(LinkMarks::kLabel, a.Program);
  m.markAll(LinkMarks::kCode, a.ActivityCodes);
  m.markAll(LinkMarks::kNumber, a.SolicitationNumbers);
  m.markAll(LinkMarks::kAcronym, a.IdentityProgramAcronyms);
  m.markAll(LinkMarks::kPhrase, a.ProgramPhraseTokens);
  // Uses kPhrase like the programme field's tokens, since both sets are compared with the same
  // opportunity tokens.
  m.markAll(LinkMarks::kPhrase, a.AwardProgramPrefixTokens);
  return m;
}

}  // namespace

OpportunityProgramIdentity withLinkMarks(OpportunityProgramIdentity identity) {
  identity.Marks = marksOf(identity);
  return identity;
}

AwardProgramIdentity withLinkMarks(AwardProgramIdentity identity) {
  identity.Marks = marksOf(identity);
  return identity;
}

void LinkMarks::mark(Kind kind, std::string_view text) {
  // Mixing in the kind usually gives one text different bits as a label and as an acronym. The
  // multiplication spreads the hash into the top byte, which is the part used. Two texts may still
  // share a bit; that costs a full comparison but cannot hide a link. std::hash may differ between
  // runs, so marks are not fit for storing.
  const std::uint64_t h = (std::hash<std::string_view>{}(text) ^ kind) * 0x9E3779B97F4A7C15ULL;
  const std::uint64_t bit = h >> 56;  // 0..255
  // Bit 200, for example, is bit 8 of Bits[3].
  Bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

void LinkMarks::markAll(Kind kind, const StringSet& texts) {
  for (const std::string& text : texts) mark(kind, text);
}

OpportunityProgramIdentity opportunityProgramIdentity(const Opportunity& opportunity) {
  std::string sponsorKey = opportunitySponsorKey(opportunity);
  std::string numberAndTitle = opportunity.Number + " " + opportunity.Title;
  return withLinkMarks(OpportunityProgramIdentity{
      .SponsorKey = sponsorKey,
      .ProgramLabel = strictTitleProgramLabel(opportunity.Title, sponsorKey),
      .ActivityCodes = federalActivityCodes(numberAndTitle),
      .SolicitationNumbers = solicitationNumbers(numberAndTitle),
      .ProgramAcronyms = programAcronyms(opportunity.Title),
      .ProgramPhraseTokens = programPhraseTokens(opportunity.Title)});
}

AwardProgramIdentity awardProgramIdentity(const FundedProject& project) {
  std::string sponsorKey = projectSponsorKey(project);
  std::string titleLabel = strictTitleProgramLabel(project.Title, sponsorKey);
  // The programme field is read for a label only when the title gives none, so Program can be set
  // while TitleProgramLabel is empty. The rule for explicit source programs depends on that
  // difference.
  std::string program =
      titleLabel.empty() ? explicitProgramFieldLabel(project.Program, sponsorKey) : titleLabel;
  std::string prefix = awardProgramPrefix(project.Title);
  return withLinkMarks(AwardProgramIdentity{
      .SponsorKey = sponsorKey,
      .TitleProgramLabel = titleLabel,
      .Program = program,
      .ActivityCodes = federalActivityCodes(project.Program + " " + project.AwardNumber + " " +
                                            project.ProjectNumber),
      .SolicitationNumbers =
          solicitationNumbers(project.Program + " " + project.Title + " " + project.Notes),
      .IdentityProgramAcronyms = programAcronyms(identityText(project, titleLabel, prefix)),
      .ProgramPhraseTokens = programPhraseTokens(project.Program),
      .AwardProgramPrefixTokens = programPhraseTokens(prefix),
      .HasProgramField = !trimSpaceView(project.Program).empty(),
  });
}

// The profile must have been made from this same project, because HasProgramField is read from the
// record and the rest from the profile. ActivityCodes stays empty, so the activity rule cannot
// fire and no code bits are marked.
AwardProgramIdentity awardProgramIdentity(const AwardProjectStaticProfile& profile,
                                          const FundedProject& project) {
  return withLinkMarks(
      AwardProgramIdentity{.SponsorKey = profile.SponsorKey,
                           .TitleProgramLabel = profile.TitleProgramLabel,
                           .Program = profile.Program,
                           .SolicitationNumbers = profile.SolicitationNumbers,
                           .IdentityProgramAcronyms = profile.IdentityProgramAcronyms,
                           .ProgramPhraseTokens = profile.ProgramPhraseTokens,
                           .AwardProgramPrefixTokens = profile.AwardProgramPrefixTokens,
                           .HasProgramField = !trimSpaceView(project.Program).empty()});
}

awardOpportunityProgramLink linkProgramIdentities(const AwardProgramIdentity& award,
                                                  const OpportunityProgramIdentity& opportunity) {
  // Two records without a sponsor key would compare equal, so the empty key is refused first.
  if (award.SponsorKey.empty() || award.SponsorKey != opportunity.SponsorKey) return {};
  if (award.Marks.rulesOut(opportunity.Marks)) return {};
  // Comes before the label rule, so a pair that shares both a code and a title label gets 99 and
  // an "activity:" identity, not 100.
  if (std::string code = intersectStringSet(opportunity.ActivityCodes, award.ActivityCodes);
      !code.empty()) {
    return linked(99, "activity:" + code, "same sponsor federal activity code");
  }
  const std::string& label = opportunity.ProgramLabel;
  if (!label.empty() && label == award.TitleProgramLabel) {
    return linked(100, label, "same sponsor award-title program");
  }
  if (std::string number =
          intersectStringSet(opportunity.SolicitationNumbers, award.SolicitationNumbers);
      !number.empty()) {
    return linked(100, "solicitation:" + number, "exact solicitation/program number");
  }
  // Both titles name a programme here and the names differ. That outweighs the weaker rules below,
  // though a shared code or solicitation number has already had its chance.
  if (!label.empty() && !award.TitleProgramLabel.empty()) return {};
  // The award's title has no label at this point, so Program holds what its programme field gave.
  // If that differs or is empty the search ends, even when acronyms or phrases agree.
  if (!label.empty()) {
    if (label == award.Program) return linked(96, label, "explicit same sponsor source program");
    return {};
  }
  if (std::string acronym =
          intersectStringSet(opportunity.ProgramAcronyms, award.IdentityProgramAcronyms);
      !acronym.empty()) {
    return linked(97, "acronym:" + acronym, "same sponsor program acronym");
  }
  // An award with a title label may link to an unlabelled opportunity by acronym, but not by the
  // looser phrase comparisons that follow.
  if (!award.TitleProgramLabel.empty()) return {};
  if (programTitleMatches(award, opportunity)) {
    return linked(92, "program-title", "same sponsor normalized program title");
  }
  if (awardPrefixMatches(award, opportunity)) {
    return linked(89, "award-prefix", "same sponsor award program prefix");
  }
  return {};
}

awardOpportunityProgramLink linkAwardToOpportunityProgram(const FundedProject& project,
                                                          const Opportunity& opportunity) {
  // Builds both identities on every call and includes activity codes, unlike the form that starts
  // from a static profile. To test many pairs, build the identities once and call
  // linkProgramIdentities.
  return linkProgramIdentities(awardProgramIdentity(project),
                               opportunityProgramIdentity(opportunity));
}

}  // namespace orvanta
