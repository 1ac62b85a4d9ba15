/*
 * Turns texts into counts: each text is read once for its mechanism, scored against calls that
 * were read beforehand, and the scores are reduced to small counters. callReadings() comes first,
 * and its result is passed to the againstResearch() and againstKind() helpers. The print functions
 * and awardSentences() add up what those helpers return. Each CallReading keeps a pointer into the
 * catalogue, so the catalogue must outlive the readings and stay unchanged. The one thing kept
 * between calls is the reading of a plain research idea, the baseline for "below plain".
 */
#include "support/mechanism_tables.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/plain_statement_cases.hpp"
#include "support/research_topic_ideas.hpp"

namespace orvanta::test_support {
namespace {

using Family = ideaMatchMechanismFamily;

bool training(Family f) { return f == Family::Education || f == Family::Career; }

// Family may be empty, so it is tested before it is dereferenced. The result is a std::string
// because the callers pass its c_str() to printf, and the temporary lives until that call returns.
std::string familyName(const ideaMatchMechanismReading& r) {
  return r.Family ? std::string(ideaMatchMechanismFamilyName(*r.Family)) : "none";
}

// A reading with no family counts as research here. researchCall() differs: there an empty family
// compares unequal to Research, so a call without a family is left out.
bool readsResearch(const ideaMatchMechanismReading& r) {
  return r.Family.value_or(Family::Research) == Family::Research;
}

// A research idea of no other mechanism word: what a research call gives
// any plain research idea.
const ideaMatchMechanismReading& plainResearchIdea() {
  // Read once and kept, since againstResearch() needs it for each research call. Index 1 needs a
  // table of at least two ideas, and changing that entry moves every "below plain" count.
  static const ideaMatchMechanismReading plain = ideaMatchReadMechanism(researchTopicIdeas()[1]);
  return plain;
}

void printResearchIdeas(const std::vector<CallReading>& calls) {
  // Ideas and pairs are counted apart: an idea that three calls hold below plain adds 1 to
  // belowPlain and 3 to belowPlainPairs.
  int belowPlain = 0, belowPlainPairs = 0, below72 = 0, capped = 0, cappedPairs = 0, stated = 0,
      other = 0;
  for (const std::string& idea : otherSenseResearchIdeas()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(idea);
    const AgainstResearch a = againstResearch(r, calls);
    belowPlain += a.BelowPlain > 0;
    belowPlainPairs += a.BelowPlain;
    below72 += a.Below72;
    capped += a.Capped > 0;
    cappedPairs += a.Capped;
    // A subset of other: a reading must both be stated and name a family other than research.
    stated += r.Stated && !readsResearch(r);
    other += !readsResearch(r);
    if (a.BelowPlain > 0 || !readsResearch(r))
      std::printf("    %s%s, below plain %d, capped %d: %.60s...\n", familyName(r).c_str(),
                  r.Stated ? " stated" : "", a.BelowPlain, a.Capped, idea.c_str());
  }
  std::printf(
      "research ideas with codes, programme names and parent/program/application/proposal/"
      "fellowship in other senses: %zu ideas, %d held below a plain research idea by a research "
      "call (%d pairs), %d capped by one (%d pairs), %d pairs below 72, %d stating another "
      "mechanism, %d reading other than research\n",
      otherSenseResearchIdeas().size(), belowPlain, belowPlainPairs, capped, cappedPairs, below72,
      stated, other);
}

void printProposals(const std::vector<CallReading>& calls) {
  int capping = 0, cappedPairs = 0, ownPairs = 0;
  for (const KindProposal& p : newWordProposals()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(p.Text);
    // Compared with the kind the table gives, not the family just read, so a misread proposal
    // still meets the calls it was written for.
    const AgainstKind own = againstKind(r, p.Kind, calls);
    ownPairs += own.Calls;
    cappedPairs += own.Capped;
    capping += own.Capped > 0;
    std::printf("    %s reads %s%s, capped by %d of %d calls of its kind: %.50s...\n",
                std::string(ideaMatchMechanismFamilyName(p.Kind)).c_str(), familyName(r).c_str(),
                r.Stated ? " stated" : "", own.Capped, own.Calls, p.Text.c_str());
  }
  std::printf(
      "proposals in new words: %zu, %d capped by a call of their own kind (%d of %d pairs)\n",
      newWordProposals().size(), capping, cappedPairs, ownPairs);
}

void printStatements(const std::vector<CallReading>& calls) {
  int asStated = 0, allPartial = 0, cappingResearch = 0, ownCapped = 0;
  for (const StatedApplication& a : plainStatements()) {
    const ideaMatchMechanismReading r = ideaMatchReadMechanism(a.Text);
    // An empty family never equals a.Family, so a text with no reading fails here without a
    // separate test.
    const bool holds = r.Stated && r.Family == a.Family;
    asStated += holds;
    const AgainstResearch research = againstResearch(r, calls);
    // Despite the name this includes the accepted 88s: with 40 research calls and 3 off the
    // partial fit it is 37. With no research calls both sides below are 0 and the statement counts
    // as all partial.
    const int at72 = research.Calls - researchCallsOffThePartial(r, calls);
    allPartial += at72 == research.Calls;
    cappingResearch += research.Capped > 0;
    const AgainstKind own = againstKind(r, a.Family, calls);
    ownCapped += own.Capped > 0;
    std::printf(
        "    %s%s (stated %s): research calls at 72 %d, capped %d of %d; own kind capped %d of "
        "%d: %.45s...\n",
        familyName(r).c_str(), r.Stated ? " stated" : "",
        std::string(ideaMatchMechanismFamilyName(a.Family)).c_str(), at72, research.Capped,
        research.Calls, own.Capped, own.Calls, a.Text.c_str());
  }
  std::printf(
      "plain statements: %zu, %d read as stated, %d with every research call at 72 (or 88 where "
      "a title names the same kind), %d capped by "
      "a research call, %d capped by a call of their own kind\n",
      plainStatements().size(), asStated, allPartial, cappingResearch, ownCapped);
}

}  // namespace

std::vector<CallReading> callReadings(const State& catalogue) {
  std::vector<CallReading> out;
  // The loop variable must stay a reference: &o then points at the catalogue's own entry, where a
  // copy would leave a dangling pointer.
  for (const Opportunity& o : catalogue.Opportunities)
    out.push_back({&o, ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(o))});
  return out;
}

bool researchCall(const ideaMatchMechanismReading& r) { return r.Family == Family::Research; }

// Education against Career is true through training(); Center against Career is false, as the
// other families match only themselves.
bool ofKind(Family kind, Family call) { return kind == call || (training(kind) && training(call)); }

AgainstResearch againstResearch(const ideaMatchMechanismReading& idea,
                                const std::vector<CallReading>& calls) {
  AgainstResearch out;
  for (const CallReading& c : calls) {
    if (!researchCall(c.Reading)) continue;
    ++out.Calls;
    const std::int64_t score = ideaMatchMechanismCompatibility(idea, c.Reading).Score;
    // The baseline is scored against the same call, so a call that gives everyone a low score does
    // not count against the idea. The limits are strict and nest: 49 adds to Below72 and Capped,
    // 50 to Below72 alone, 72 to neither.
    out.BelowPlain += score < ideaMatchMechanismCompatibility(plainResearchIdea(), c.Reading).Score;
    out.Below72 += score < 72;
    out.Capped += score < 50;
  }
  return out;
}

int researchCallsOffThePartial(const ideaMatchMechanismReading& idea,
                               const std::vector<CallReading>& calls) {
  int off = 0;
  for (const CallReading& c : calls) {
    if (!researchCall(c.Reading)) continue;
    const std::int64_t score = ideaMatchMechanismCompatibility(idea, c.Reading).Score;
    // A score above 72 is off the partial fit too, unless it is exactly 88 and the call's title
    // names a family.
    off += score != 72 && !(c.Reading.TitleFamily && score == 88);
  }
  return off;
}

AgainstKind againstKind(const ideaMatchMechanismReading& idea, Family kind,
                        const std::vector<CallReading>& calls) {
  AgainstKind out;
  for (const CallReading& c : calls) {
    // The empty test must come first, because the right side dereferences Family.
    if (!c.Reading.Family || !ofKind(kind, *c.Reading.Family)) continue;
    ++out.Calls;
    out.Capped += ideaMatchMechanismCompatibility(idea, c.Reading).Score < 50;
  }
  return out;
}

std::vector<std::string> allWrittenTexts() {
  std::vector<std::string> out;
  // The tables are walked by pointer to avoid copying them, which works because each function
  // returns a reference to a lasting table of the same type.
  for (const auto* ideas : {&researchTopicIdeas(), &codeShapedResearchIdeas(),
                            &commercialisationResearchIdeas(), &otherSenseResearchIdeas()})
    out.insert(out.end(), ideas->begin(), ideas->end());
  // Starts with a space because it is appended directly to a sentence's full stop.
  const std::string body =
      " We will test the hypothesis that mitochondrial turnover limits muscle repair in aged "
      "mice.";
  for (const auto* sentences : {&researchTopicSentences(), &codeShapedSentences()})
    for (const std::string& s : *sentences) out.push_back(s + body);
  for (const auto* proposals : {&unstatedProposals(), &newWordProposals()})
    for (const KindProposal& p : *proposals) out.push_back(p.Text);
  for (const auto* applications : {&statedApplications(), &plainStatements()})
    for (const StatedApplication& a : *applications) out.push_back(a.Text);
  return out;
}

BelowFloor researchCallsBelow72(const std::vector<std::string>& texts,
                                const std::vector<CallReading>& calls) {
  BelowFloor out;
  for (const std::string& text : texts) {
    const AgainstResearch a = againstResearch(ideaMatchReadMechanism(text), calls);
    out.Texts += a.Below72 > 0;
    out.Pairs += a.Below72;
  }
  return out;
}

AwardSentences awardSentences(const RelevanceFixture& f, const std::vector<CallReading>& calls) {
  AwardSentences out;
  for (const auto& a : f.Awards) {
    const ideaMatchMechanismReading alone = ideaMatchReadMechanism(a.Text);
    // An award that already applies for something cannot show whether an added sentence caused
    // that, so it is skipped before any pair is counted.
    if (alone.AppliesFor) continue;
    ++out.Awards;
    for (const std::string& s : otherSenseSentences()) {
      const ideaMatchMechanismReading r = ideaMatchReadMechanism(s + " " + a.Text);
      ++out.OtherPairs;
      out.OtherStating += r.AppliesFor;
      // A call whose title names what it funds weighs the idea's title, which
      // is then the added sentence, not the award's own: it is left out.
      out.OtherLower += std::any_of(calls.begin(), calls.end(), [&](const CallReading& c) {
        // any_of stops at the first lower call, so a pair adds at most 1 to OtherLower however
        // many calls drop.
        return researchCall(c.Reading) && !c.Reading.TitleFamily &&
               ideaMatchMechanismCompatibility(r, c.Reading).Score <
                   ideaMatchMechanismCompatibility(alone, c.Reading).Score;
      });
    }
    for (const StatedApplication& s : statementSentences()) {
      const ideaMatchMechanismReading r = ideaMatchReadMechanism(a.Text + " " + s.Text);
      ++out.StatedPairs;
      // Missed covers both failures: no application read, or one read with another family than the
      // sentence states.
      out.StatedMissed += !r.AppliesFor || r.Family != s.Family;
      out.StatedOffThePartial += researchCallsOffThePartial(r, calls) > 0;
    }
  }
  return out;
}

void printPlainStatementTables(const RelevanceFixture& f, const std::vector<CallReading>& calls) {
  printResearchIdeas(calls);
  printProposals(calls);
  printStatements(calls);
  const AwardSentences a = awardSentences(f, calls);
  std::printf(
      "dev awards stating no application: %d; with an other-sense sentence first (%d pairs): %d "
      "stating an application, %d holding a research call lower than the award alone; with a "
      "statement last (%d pairs): %d not read as stated, %d with a research call off the "
      "partial fit\n",
      a.Awards, a.OtherPairs, a.OtherStating, a.OtherLower, a.StatedPairs, a.StatedMissed,
      a.StatedOffThePartial);
}

}  // namespace orvanta::test_support
