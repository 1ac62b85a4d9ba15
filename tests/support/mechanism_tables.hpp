#pragma once

// How the mechanism reading fares over the real catalogue with the written
// cases (mechanism_statement_cases.hpp, plain_statement_cases.hpp): counted
// here for the tests, and printed by bench_idea_mechanism_cases --tables.

#include <string>
#include <vector>

#include "core/state.hpp"
#include "ideamatch/idea_mechanism.hpp"
#include "support/relevance_fixture.hpp"

namespace orvanta::test_support {

struct CallReading {
  const Opportunity* Call;
  ideaMatchMechanismReading Reading;
};

// Every call of a catalogue and how its title and synopsis read.
std::vector<CallReading> callReadings(const State& catalogue);

bool researchCall(const ideaMatchMechanismReading& r);

// Education and career are one kind of proposal: training.
bool ofKind(ideaMatchMechanismFamily kind, ideaMatchMechanismFamily call);

// How an idea's mechanism scores against the research calls: below what a
// plain research idea gets from the same call (a call titled as a centre or a
// fellowship gives both the same 72), below 72, and capped (below 50).
struct AgainstResearch {
  int Calls = 0, BelowPlain = 0, Below72 = 0, Capped = 0;
};
AgainstResearch againstResearch(const ideaMatchMechanismReading& idea,
                                const std::vector<CallReading>& calls);

// The research calls that do not give an application its partial fit: 72,
// or 88 from a call whose title names the kind the application states or its
// own title names (the fellowships of a research programme).
int researchCallsOffThePartial(const ideaMatchMechanismReading& idea,
                               const std::vector<CallReading>& calls);

// How an idea's mechanism scores against the calls of a kind (education and
// career one kind): how many there are and how many cap it (below 50).
struct AgainstKind {
  int Calls = 0, Capped = 0;
};
AgainstKind againstKind(const ideaMatchMechanismReading& idea, ideaMatchMechanismFamily kind,
                        const std::vector<CallReading>& calls);

// Every text of the written tables: ideas, sentences put before a research
// abstract, proposals and applications.
std::vector<std::string> allWrittenTexts();

// The texts and research calls whose pair scores below 72.
struct BelowFloor {
  int Texts = 0, Pairs = 0;
};
BelowFloor researchCallsBelow72(const std::vector<std::string>& texts,
                                const std::vector<CallReading>& calls);

// The dev awards that state no application, each with every sentence of
// otherSenseSentences() put first and every one of statementSentences() put
// last: the pairs where an other-sense sentence makes the award state an
// application or holds a research call lower than the award alone, and the
// pairs where a statement is not read as stated or a research call does not
// give it its partial fit.
struct AwardSentences {
  int Awards = 0, OtherPairs = 0, OtherStating = 0, OtherLower = 0;
  int StatedPairs = 0, StatedMissed = 0, StatedOffThePartial = 0;
};
AwardSentences awardSentences(const RelevanceFixture& f, const std::vector<CallReading>& calls);

// The tables of plain_statement_cases.hpp, printed with a line for each
// case that does not read as the table asks.
void printPlainStatementTables(const RelevanceFixture& f, const std::vector<CallReading>& calls);

}  // namespace orvanta::test_support
