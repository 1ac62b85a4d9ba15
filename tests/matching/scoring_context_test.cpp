/*
 * Checks how people and a ledger of awards become a scoring context, and what one context may take
 * over from the one before it. The first tests look at a single person's static profile; those
 * after them look at the weights, vectors, lookups and award credits of a context built from such
 * profiles. The later ones go through the cached build: they change a person or an award, compare
 * pointers to see which parts were shared, and compare values with a context built afresh. Profile
 * caches and the context memo outlive a single test, so the fixture empties both before each of
 * its tests. The last two tests, on worker counts and duration text, need no context.
 */
#include "matching/scoring_context.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/duration_text.hpp"
#include "json/record_equal.hpp"
#include "matching/fingerprints.hpp"
#include "matching/matching_workers.hpp"

namespace orvanta {
namespace {

// Each person is given as little text as possible: the research text is the only document unless a
// test adds topics or publications. That keeps the document counts behind the weights small enough
// to work out by hand.
Faculty person(std::string id, std::string research, std::string department = "dept-x") {
  Faculty p{.ID = std::move(id),
            .DepartmentID = std::move(department),
            .Name = "Person",
            .Research = std::move(research),
            .Enabled = true};
  return p;
}

// The name doubles as the id. Subfield, field and domain are constant, so their words are in the
// counts of each topic made here.
ExpertiseTopic topic(std::string name, double weight) {
  return {.ID = name,
          .Name = name,
          .Subfield = "Control",
          .Field = "Engineering",
          .Domain = "Physical Sciences",
          .Weight = weight,
          .Source = "openalex"};
}

// Compares by text, so tests need not know term ids. An absent term gives 0.
std::uint32_t countOf(const TermCounts& counts, std::string_view term) {
  for (const TermCount& t : counts) {
    if (termText(t.id) == term) return t.count;
  }
  return 0;
}

class ScoringContextTest : public ::testing::Test {
 protected:
  // Tests below count cache entries and compare pointers. A profile or context left by an earlier
  // test would upset the sizes and could be handed out where a new one is expected.
  void SetUp() override {
    clearStaticProfileCaches();
    clearScoringContextMemo();
  }
};

TEST_F(ScoringContextTest, EveryTopicIsADocumentWhateverItsWeight) {
  Faculty p = person("fac-topics", "");
  // Weight 0 is the case that matters: the topic still has to be counted as a document.
  p.Expertise.Topics = {topic("Robotics", 0), topic("Hydrology", 1)};
  auto profile = facultyStaticProfileFor(p);
  // One document per topic, whatever its weight; none for a blank research text.
  EXPECT_EQ(profile->Docs.size(), 2u);
  EXPECT_EQ(profile->TopicCount, 2);
  // The topic's own counts hold its name twice and its domain.
  EXPECT_EQ(countOf(profile->TopicTF[0].TF, "robotics"), 2u);
  EXPECT_EQ(countOf(profile->TopicTF[0].TF, "physical"), 1u);
}

// The profile counts joined texts from the words of their pieces; the result
// must be the counts of the joined text itself, bigrams across pieces included.
TEST_F(ScoringContextTest, ProfileCountsEqualThoseOfTheJoinedTexts) {
  Faculty p = person("fac-join", "Robotics for coastal levees");
  // The pieces hold a word ending in a hyphen, "C++", a full stop and a non-ASCII capital, where
  // splitting piece by piece could part from splitting the joined text. Both publications have the
  // same title, so its words are met twice.
  p.Expertise.Publications = {{.ID = "W1",
                               .Title = "Robust control",
                               .Abstract = "of robots- near C++ grids.",
                               .TopicNames = {"Control", "Énergie systems"}},
                              {.ID = "W2", .Title = "Robust control", .Abstract = "levees"}};
  p.Expertise.Topics = {topic("Levee design", 0.5)};
  auto profile = facultyStaticProfileFor(p);
  // An ASSERT inside the lambda leaves only the lambda, so the second comparison still runs after
  // the first fails. Entries are compared by position, so the order of the ids has to agree as
  // well as the counts.
  auto sameCounts = [](const TermCounts& a, const TermCounts& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].id, b[i].id);
      EXPECT_EQ(a[i].count, b[i].count);
    }
  };
  // Spells out the joined text: the title twice, the abstract, then the topic names.
  sameCounts(*profile->PublicationTF[0].TF,
             tokenizeIDs("Robust control Robust control of robots- near C++ grids. Control "
                         "Énergie systems"));
  // The doubled name is followed by subfield, field and domain. The weight of 0.5 leaves the
  // counts alone.
  sameCounts(profile->TopicTF[0].TF,
             tokenizeIDs("Levee design Levee design Control Engineering Physical Sciences"));
}

TEST_F(ScoringContextTest, BlankPublicationHasCountsButNoDocument) {
  // Two spaces count as a blank research text and add no document.
  Faculty p = person("fac-pubs", "  ");
  p.Expertise.Publications = {{.ID = "W1"},
                              {.ID = "W2", .Title = "Coastal levees", .TopicNames = {"Hydrology"}}};
  auto profile = facultyStaticProfileFor(p);
  // The blank publication keeps its slot with empty counts, so positions in PublicationTF still
  // line up with the person's publications.
  ASSERT_EQ(profile->PublicationTF.size(), 2u);
  EXPECT_TRUE(profile->PublicationTF[0].TF->empty());
  EXPECT_EQ(profile->Docs.size(), 1u);                               // the second publication only
  EXPECT_EQ(countOf(*profile->PublicationTF[1].TF, "coastal"), 2u);  // the title twice
}

TEST_F(ScoringContextTest, EvidenceDeclaredAndDepartmentConceptProfiles) {
  // The texts are chosen to tell the profiles apart: the research names only quantum, the
  // publication adds learning words, and the department is known by its id alone.
  Faculty p = person("fac-concepts", "quantum computing", "qru-eng-cse");
  p.Expertise.Publications = {{.ID = "W1", .Title = "Deep learning for qubit control"}};
  auto profile = facultyStaticProfileFor(p);
  EXPECT_GT(profile->SemanticVec.weightOf("ai"), 0);
  EXPECT_GT(profile->SemanticVec.weightOf("quantum"), 0);
  EXPECT_GT(profile->DeclaredSemantic.weightOf("quantum"), 0);
  // Neither the research text nor the publication belongs to the department, so this weight has to
  // come from the department id.
  EXPECT_GT(profile->DepartmentSemantic.weightOf("ai"), 0);
  EXPECT_FALSE(profile->DepartmentTF.empty());

  // An unknown department id is no error: the person is still in the context, with empty
  // department vectors and a filled research vector.
  auto ctx = buildScoringContext({person("fac-nodept", "coastal hazards", "dept-unknown")});
  const PersonVectors* v = ctx->person("fac-nodept");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->DepartmentVec.empty());
  EXPECT_TRUE(v->DepartmentSemantic.empty());
  EXPECT_FALSE(v->ResearchVec.empty());
}

TEST_F(ScoringContextTest, ContextHoldsIdfVectorsAndIndexesOfThePopulation) {
  Faculty a = person("fac-a", "coastal hazards modelling");
  a.Expertise.OpenAlexAuthorID = "A1";
  // The two names differ only in case, and the heavier one comes second, so keeping whichever
  // topic was seen first would give the wrong weight.
  a.Expertise.Topics = {topic("Robotics", 0.5), topic("robotics", 0.9)};
  a.Expertise.Publications = {{.ID = "W1", .Title = "Coastal surge", .Year = 2022}};
  Faculty b = person("fac-b", "coastal bridges");
  auto ctx = buildScoringContext({a, b});
  // Four documents: the publication, a's one scoring topic and two research
  // texts; three hold "coastal".
  EXPECT_DOUBLE_EQ(ctx->IDF.weightOf(internTerm("coastal")), std::log(5.0 / 4.0) + 1);
  // A term found in no document gets the constant 1.25, which is slightly more than "coastal" has
  // here.
  EXPECT_DOUBLE_EQ(ctx->IDF.weightOf(internTerm("never-seen-term")), 1.25);
  ASSERT_EQ(ctx->People.size(), 2u);
  const PersonVectors* pa = ctx->person("fac-a");
  ASSERT_NE(pa, nullptr);
  EXPECT_EQ(pa->Person.ID, "fac-a");
  EXPECT_EQ(ctx->OpenAlexToID.at("A1"), "fac-a");
  // The second person has no author id and must not add an entry under an empty key.
  EXPECT_EQ(ctx->OpenAlexToID.size(), 1u);
  ASSERT_EQ(pa->PublicationVec.size(), 1u);
  EXPECT_EQ(pa->PublicationVec[0].Pub->Title, "Coastal surge");
  EXPECT_EQ(pa->PublicationVec[0].Pub->Year, 2022);
  // The two topics share one key; the larger weight stays.
  EXPECT_EQ(pa->TopicVec.size(), 1u);
  // The key joins the lower-cased name and the field. A value above 0.5 shows that the topic
  // weighted 0.9 won.
  EXPECT_GT(pa->TopicVec.at("robotics|Engineering"), 0.5);
  EXPECT_EQ(ctx->person("fac-missing"), nullptr);

  // A context without people is valid: no entries, and the constant weight for any term asked for.
  auto empty = buildScoringContext({});
  EXPECT_TRUE(empty->People.empty());
  EXPECT_DOUBLE_EQ(empty->IDF.weightOf(internTerm("coastal")), 1.25);
}

TEST_F(ScoringContextTest, KnownFingerprintOnlyForAnEqualPerson) {
  Faculty a = person("fac-a", "coastal hazards modelling");
  auto ctx = buildScoringContext({a, person("fac-b", "coastal bridges")});
  // A pointer to the stored fingerprint, or null when the context cannot answer for this person.
  // The ASSERT guards the dereference below.
  const std::string* known = ctx->knownFingerprint(a);
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(*known, facultyMatchDataFingerprint(a));
  Faculty edited = a;
  edited.Research += " networks";
  EXPECT_EQ(ctx->knownFingerprint(edited), nullptr);
  // Any change counts, also one the fingerprint leaves out.
  edited = a;
  edited.UpdatedAt = "2026-03-04T09:05:00-06:00";
  // The whole record is compared, not its fingerprint, so a null here does not mean that the
  // fingerprint changed.
  EXPECT_EQ(ctx->knownFingerprint(edited), nullptr);
  // Same research text as the first person, but an id the context does not hold.
  EXPECT_EQ(ctx->knownFingerprint(person("fac-c", "coastal hazards modelling")), nullptr);
}

TEST_F(ScoringContextTest, PersonCacheEmptiesAboveItsLimit) {
  // The ids differ, so each person takes an entry of their own although the texts are all empty.
  for (int i = 0; i < 1025; ++i) facultyStaticProfileFor(person("fac-" + std::to_string(i), ""));
  EXPECT_EQ(staticProfileCacheSizes().faculty, 1025u);
  facultyStaticProfileFor(person("fac-1025", ""));
  // Going over the limit drops the whole cache and not just its oldest entry: 1,025 people stay,
  // and the next one is left alone in it.
  EXPECT_EQ(staticProfileCacheSizes().faculty, 1u);

  // A population of 2,000 raises the limit to 4,000.
  clearStaticProfileCaches();
  // Under the default limit this loop would be emptied at the 1,026th person and end with 75
  // entries. That all 1,100 remain shows that the population size passed in took effect.
  for (int i = 0; i < 1100; ++i)
    facultyStaticProfileFor(person("fac-" + std::to_string(i), ""), 2000);
  EXPECT_EQ(staticProfileCacheSizes().faculty, 1100u);
}

TEST_F(ScoringContextTest, ProfilesAreSharedWhileTheContentIsUnchanged) {
  Faculty p = person("fac-a", "coastal hazards");
  auto first = facultyStaticProfileFor(p);
  // Equal pointers mean that the stored profile was handed out. The variable keeps the old profile
  // alive, so after the edit a new one cannot land on its address and look the same.
  EXPECT_EQ(facultyStaticProfileFor(p), first);
  p.Research = "coastal bridges";
  EXPECT_NE(facultyStaticProfileFor(p), first);
}

FundedProject award(std::string id, std::string number, std::string source, std::int64_t amount,
                    std::vector<std::string> people) {
  // Title, sponsor and status are the same for each award made here, so number, source, amount and
  // people decide whether two records belong together.
  FundedProject p{.ID = std::move(id),
                  .Title = "Adaptive coastal sensing",
                  .Sponsor = "National Science Foundation",
                  .AwardNumber = std::move(number),
                  .AwardAmount = amount,
                  .Status = "Active",
                  .Source = std::move(source)};
  p.Faculty = List<FundedProjectFacultyRole>{};
  // The loop variable hides the parameter of the same name, which has already been moved from.
  // Moving out of the list is fine because it was passed by value.
  for (std::string& id : people) p.Faculty.push_back({.FacultyID = std::move(id), .Role = "PI"});
  return p;
}

TEST_F(ScoringContextTest, AwardKeysUseTheIdOrTheFingerprint) {
  FundedProject p = award("fp-1", "2412345", "NSF Award Search", 1, {"fac-a"});
  // The fingerprint is part of the key even when there is an id, so an edited award under the same
  // id gets a new key.
  EXPECT_EQ(awardProjectCacheKey(p), "id:fp-1|" + fundedProjectMatchDataFingerprint(p));
  // An id made only of spaces counts as none, and the key falls back to the fingerprint alone.
  p.ID = "  ";
  EXPECT_EQ(awardProjectCacheKey(p), "fp:" + fundedProjectMatchDataFingerprint(p));
}

TEST_F(ScoringContextTest, AwardsCreditEachPersonOncePerSourceKeyAndCountClustersOnce) {
  auto ctx = buildScoringContext({person("fac-a", "coastal"), person("fac-b", "bridges")});
  std::vector<FundedProject> ledger = {
      award("nsf-1", "2412345", "NSF Award Search", 900000, {"fac-a", "fac-b", "fac-gone"}),
      // Same source key as the first: not credited again.
      award("nsf-1-copy", "2412345", "NSF Award Search", 900000, {"fac-a"}),
      // The workbook's record of the same award: a second credit, one cluster.
      award("wb-1", "2412345", "QRU SPA Workbook", 450000, {"fac-a"}),
      // No people, or no evidence: no index at all.
      award("nsf-2", "2400001", "NSF Award Search", 5, {}),
      award("prop-1", "2400002", "NSF Award Search", 5, {"fac-b"}),
  };
  // Index 4 is "prop-1". The helper marks each award Active, so the status has to be changed
  // afterwards.
  ledger[4].Status = "Proposal";
  attachAwardEvidence(ctx.get(), ledger);

  const PersonAwards& a = ctx->awardsOf("fac-a");
  ASSERT_EQ(a.Awards.size(), 2u);
  EXPECT_EQ(a.Awards[0]->ID, "nsf-1");
  EXPECT_EQ(a.Awards[1]->ID, "wb-1");
  // These are positions in the context's own award list: 0 is "nsf-1" and 2 is "wb-1". Position 1,
  // the copy, is skipped because it earned no credit.
  EXPECT_EQ(a.AwardNumbers, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(a.AwardCount, 1);
  // The two credited records form one award, counted once at the workbook's 450,000: not at the
  // 900,000 of the other record, and not at the sum of 1,350,000.
  EXPECT_EQ(a.AwardFunding, 450000);
  const PersonAwards& b = ctx->awardsOf("fac-b");
  EXPECT_EQ(b.Awards.size(), 1u);
  // This person is credited only through the first record, so its full amount stands.
  EXPECT_EQ(b.AwardFunding, 900000);
  // An id outside the population gets an empty result, although the award entry below still lists
  // it.
  EXPECT_TRUE(ctx->awardsOf("fac-gone").Awards.empty());

  // Three of the five records are held; the one without people and the proposal are left out.
  ASSERT_EQ(ctx->Awards.size(), 3u);
  const AwardEntry* first = ctx->award(ctx->AwardProjectKeyByID.at("nsf-1"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Faculty, (std::vector<std::string>{"fac-a", "fac-b", "fac-gone"}));
  // The copy still has an entry, but nobody is listed on it because the credit went to the first
  // record with the same source key.
  EXPECT_TRUE(ctx->award(ctx->AwardProjectKeyByID.at("nsf-1-copy"))->Faculty.empty());
  EXPECT_EQ(first->SponsorKey, "nsf");
  EXPECT_FALSE(first->Vec.empty());
  // Sponsors are grouped under the short key, and the values are positions in the award list.
  EXPECT_EQ(ctx->AwardSponsorProjects.at("nsf"), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_FALSE(ctx->AwardProjectKeyByID.contains("nsf-2"));
  EXPECT_FALSE(ctx->AwardProjectKeyByID.contains("prop-1"));

  // Attaching again replaces what the first call filled.
  attachAwardEvidence(ctx.get(), {});
  EXPECT_TRUE(ctx->Awards.empty());
  EXPECT_TRUE(ctx->awardsOf("fac-a").Awards.empty());
  EXPECT_EQ(ctx->awardsOf("fac-a").AwardCount, 0);
  // A null context is accepted. There is nothing to compare, so returning from the call is the
  // whole check.
  attachAwardEvidence(nullptr, ledger);
}

TEST_F(ScoringContextTest, MemoHandsOutOneContextForTheSameInputsInAnyOrder) {
  std::vector<Faculty> people = {person("fac-a", "coastal"), person("fac-b", "bridges")};
  std::vector<FundedProject> ledger = {award("n1", "1", "NSF Award Search", 1, {"fac-a"}),
                                       award("n2", "2", "NSF Award Search", 2, {"fac-b"})};
  auto first = buildScoringContextWithAwardsCached(people, ledger);
  // Both inputs are reversed together, so neither the order of people nor that of awards may enter
  // the key.
  std::vector<Faculty> reversedPeople(people.rbegin(), people.rend());
  std::vector<FundedProject> reversedLedger(ledger.rbegin(), ledger.rend());
  EXPECT_EQ(scoringContextMemoKey(reversedPeople, reversedLedger),
            scoringContextMemoKey(people, ledger));
  // The same pointer, so the second call built nothing new.
  EXPECT_EQ(buildScoringContextWithAwardsCached(reversedPeople, reversedLedger), first);
  EXPECT_EQ(first->Awards.size(), 2u);
  people[0].Research = "coastal surge";
  // The first context is still held here, so a new one cannot reuse its address and pass for the
  // same.
  EXPECT_NE(buildScoringContextWithAwardsCached(people, ledger), first);
}

// Compares by value and by position, since the two contexts may or may not share memory. A failed
// ASSERT leaves only this helper, and the calling test goes on to its next case.
void expectSameAwards(const ScoringContext& got, const ScoringContext& want) {
  EXPECT_EQ(got.AwardSetKey, want.AwardSetKey);
  ASSERT_EQ(got.Awards.size(), want.Awards.size());
  for (std::size_t n = 0; n < want.Awards.size(); ++n) {
    const AwardEntry& a = got.Awards[n];
    const AwardEntry& b = want.Awards[n];
    EXPECT_EQ(a.Key, b.Key);
    EXPECT_EQ(a.Faculty, b.Faculty);
    // Compares the full records, including fields that the fingerprints and keys leave out.
    EXPECT_TRUE(json::sameValue(*a.Record, *b.Record)) << n;
    EXPECT_EQ(a.Identity->Program, b.Identity->Program);
    EXPECT_EQ(a.Identity->ProgramPhraseTokens, b.Identity->ProgramPhraseTokens);
    ASSERT_EQ(a.Vec.size(), b.Vec.size());
    for (std::size_t k = 0; k < a.Vec.size(); ++k) {
      EXPECT_EQ(a.Vec[k].id, b.Vec[k].id);
      EXPECT_EQ(a.Vec[k].weight, b.Vec[k].weight);  // the same double
    }
  }
  std::vector<double> gotCosines, wantCosines;
  // The same query vector goes to both indexes, so a difference in the results can only come from
  // the indexes. The expected context needs at least one person for this.
  const TermVector& call = want.People[0]->ResearchVec;
  got.AwardTerms->cosines(call, gotCosines);
  want.AwardTerms->cosines(call, wantCosines);
  EXPECT_EQ(gotCosines, wantCosines);
  ASSERT_EQ(got.AwardsByPerson.size(), want.AwardsByPerson.size());
  for (std::size_t i = 0; i < want.AwardsByPerson.size(); ++i) {
    const PersonAwards& a = got.AwardsByPerson[i];
    const PersonAwards& b = want.AwardsByPerson[i];
    EXPECT_EQ(a.AwardNumbers, b.AwardNumbers);
    EXPECT_EQ(a.AwardFunding, b.AwardFunding);
    EXPECT_EQ(a.AwardCount, b.AwardCount);
    for (const FundedProject* record : a.Awards) {
      // Credits point into the context's own records.
      EXPECT_GE(record, got.AwardRecords->data());
      EXPECT_LT(record, got.AwardRecords->data() + got.AwardRecords->size());
    }
  }
}

// A person edit rebuilds the context. Its awards share the previous context's
// records and identities only while every credited record is equal, fields
// the fingerprints leave out included, and their vectors and index only while
// the IDF kept the weights of their terms; the awards equal those attached
// afresh.
TEST_F(ScoringContextTest, RebuildSharesAwardPartsOnlyWhileTheyHold) {
  using Ledger = std::vector<FundedProject>;
  // One edit of a person and one of the ledger, with the sharing expected after them. In the rows
  // below, terms are never shared without records.
  struct Case {
    const char* name;
    std::string research;  // the second person's new research text
    std::function<void(Ledger&)> edit;
    bool sharedRecords;
    bool sharedTerms;
  };
  // Does nothing, so the loop can call the edit without testing for an empty function.
  const auto unchanged = [](Ledger&) {};
  // The award title's words decide the sharedTerms column. With two documents, "sensing" entering
  // one of them goes from the constant 1.25 to ln(3 / 2) + 1, about 1.405. With the second
  // research text emptied, one document is left and "coastal" falls from about 1.405 to ln(2 / 2)
  // + 1 = 1. "bridge monitoring" keeps two documents and touches no title word.
  const std::vector<Case> cases = {
      {"unchanged ledger", "bridge monitoring", unchanged, true, true},
      {"edit touches an award term", "bridge sensing", unchanged, true, false},
      {"research emptied: one document fewer", "", unchanged, true, false},
      {"end date, outside the fingerprint", "bridge monitoring",
       [](Ledger& l) { l[1].EndDate = "2031-06-30"; }, false, false},
      {"role name, outside the fingerprint", "bridge monitoring",
       [](Ledger& l) { l[1].Faculty[0].FacultyName = "B. Person"; }, false, false},
      {"programme", "bridge monitoring", [](Ledger& l) { l[0].Program = "CAREER: Coastal"; }, false,
       false},
      {"award added", "bridge monitoring",
       [](Ledger& l) { l.push_back(award("n3", "3", "NSF Award Search", 3, {"fac-a"})); }, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases start from the same people and ledger, so a context left by the previous case
    // could be found again or serve as the one rebuilt from.
    clearScoringContextMemo();
    std::vector<Faculty> people = {person("fac-a", "coastal"), person("fac-b", "bridges")};
    Ledger ledger = {award("n1", "1", "NSF Award Search", 1, {"fac-a"}),
                     award("n2", "2", "NSF Award Search", 2, {"fac-b", "fac-a"})};
    auto before = buildScoringContextWithAwardsCached(people, ledger);
    people[1].Research = c.research;
    c.edit(ledger);
    auto after = buildScoringContextWithAwardsCached(people, ledger);
    // The research text changes in each case, so a rebuild is due even when the ledger is
    // untouched. Were both pointers the same context, the sharing checks below would prove
    // nothing.
    ASSERT_NE(after, before);
    // Equal pointers mean shared parts, and the result is compared with the flag, so sharing too
    // much fails just as sharing too little does.
    EXPECT_EQ(after->AwardRecords == before->AwardRecords, c.sharedRecords);
    EXPECT_EQ(after->Awards[0].Identity == before->Awards[0].Identity, c.sharedRecords);
    EXPECT_EQ(after->AwardTerms == before->AwardTerms, c.sharedTerms);
    // Takes the uncached route, so its award parts cannot have been borrowed from the earlier
    // context.
    auto fresh = buildScoringContext(people);
    attachAwardEvidence(fresh.get(), ledger);
    expectSameAwards(*after, *fresh);
  }
}

// A rebuild lends the previous context's vectors only to people whose terms
// kept their IDF; the result equals a context built from scratch.
TEST_F(ScoringContextTest, RebuildReusesVectorsWhoseTermsKeptTheirIdf) {
  std::vector<Faculty> people = {person("fac-a", "coastal hazards"),
                                 person("fac-b", "bridge monitoring"),
                                 person("fac-c", "coastal bridges")};
  auto first = buildScoringContextWithAwardsCached(people, {});
  // The document count stays at three and "coastal" stays in two of them, so its weight remains
  // ln(4 / 3) + 1. Only "hazards" and "surge" are reweighed, and neither of the other two people
  // uses them.
  people[0].Research = "coastal surge";  // "hazards" leaves, "surge" arrives
  auto second = buildScoringContextWithAwardsCached(people, {});
  EXPECT_NE(second->People[0], first->People[0]);
  EXPECT_EQ(second->People[1], first->People[1]);
  EXPECT_EQ(second->People[2], first->People[2]);

  // "coastal" is now in all three documents and drops from about 1.288 to ln(4 / 4) + 1 = 1, so
  // the third person's vector is out of date although that person was not edited.
  people[1].Research = "coastal monitoring";  // reweighs "coastal", which c holds
  auto third = buildScoringContextWithAwardsCached(people, {});
  EXPECT_NE(third->People[2], second->People[2]);
  // Shows that a mix of borrowed and rebuilt vectors gives the same numbers as building them all.
  auto fresh = buildScoringContext(people);
  for (std::size_t i = 0; i < people.size(); ++i) {
    ASSERT_EQ(third->People[i]->ResearchVec.size(), fresh->People[i]->ResearchVec.size());
    for (std::size_t k = 0; k < fresh->People[i]->ResearchVec.size(); ++k) {
      EXPECT_EQ(third->People[i]->ResearchVec[k].id, fresh->People[i]->ResearchVec[k].id);
      EXPECT_DOUBLE_EQ(third->People[i]->ResearchVec[k].weight,
                       fresh->People[i]->ResearchVec[k].weight);
    }
  }
}

// A rebuild hands on the previous context's prepared calls whose terms all
// kept their IDF; a call holding a reweighed term is prepared afresh.
TEST_F(ScoringContextTest, RebuildReusesPreparedCallsWhoseTermsKeptTheirIdf) {
  std::vector<Faculty> people = {person("fac-a", "coastal hazards"),
                                 person("fac-b", "bridge monitoring")};
  const Opportunity coastal{.ID = "o1", .Title = "Coastal hazards"};
  const Opportunity bridges{.ID = "o2", .Title = "Bridge monitoring"};
  auto first = buildScoringContextWithAwardsCached(people, {});
  auto firstCoastal = prepareOpportunity(*first, coastal);
  auto firstBridges = prepareOpportunity(*first, bridges);

  // Two documents before and after. "hazards" goes from ln(3 / 2) + 1, about 1.405, to the
  // constant 1.25, which makes the coastal call stale; the bridge call holds neither reweighed
  // word.
  people[0].Research = "coastal surge";  // reweighs "hazards" and "surge"
  auto second = buildScoringContextWithAwardsCached(people, {});
  EXPECT_EQ(prepareOpportunity(*second, bridges), firstBridges);
  auto secondCoastal = prepareOpportunity(*second, coastal);
  EXPECT_NE(secondCoastal, firstCoastal);
  auto fresh = buildScoringContext(people);
  // The list holds copies of the two calls. They find the same prepared entries because the lookup
  // goes by content.
  for (const Opportunity& o : {coastal, bridges}) {
    // The reference outlives the pointer returned on this line, so it relies on the context
    // keeping its prepared calls.
    const TermVector& reused = prepareOpportunity(*second, o)->Call;
    const TermVector& made = prepareOpportunity(*fresh, o)->Call;
    ASSERT_EQ(reused.size(), made.size());
    for (std::size_t k = 0; k < made.size(); ++k) {
      EXPECT_EQ(reused[k].id, made[k].id);
      EXPECT_EQ(reused[k].weight, made[k].weight);
    }
  }

  // Another document changes every weight: nothing is handed on.
  people[1].Expertise.Publications.push_back({.ID = "W9", .Title = "Bridge decks"});
  auto third = buildScoringContextWithAwardsCached(people, {});
  EXPECT_NE(prepareOpportunity(*third, bridges), firstBridges);
}

TEST_F(ScoringContextTest, PreparedOpportunityIsCachedInTheContextUnderItsProfileKey) {
  auto ctx = buildScoringContext({person("fac-a", "coastal hazards")});
  Opportunity o{.ID = "o1",
                .Title = "CAREER: Coastal hazards",
                .Sponsor = "NSF",
                .Number = "NSF 24-567",
                .Synopsis = "Machine learning for surge forecasts."};
  auto prepared = prepareOpportunity(*ctx, o);
  EXPECT_EQ(prepared->CacheKey, opportunityStaticProfileKey(o));
  // The second call returns the same object, so the preparation was not repeated.
  EXPECT_EQ(prepareOpportunity(*ctx, o), prepared);
  EXPECT_EQ(prepared->SponsorKey, "nsf");
  // The label is taken from the title's prefix and lower-cased, and the solicitation number below
  // loses the sponsor's letters: "NSF 24-567" becomes "24-567".
  EXPECT_EQ(prepared->ProgramLabel, "career");
  EXPECT_EQ(prepared->SolicitationNumbers, (StringSet{"24-567"}));
  EXPECT_GT(prepared->Semantic.weightOf("ai"), 0);
  EXPECT_GT(cosineIDs(prepared->Call, ctx->person("fac-a")->ResearchVec), 0);
  // The expansion words of the call's concepts join its terms.
  EXPECT_GT(countOf(opportunityStaticProfileFor(o)->CallTF, "artificial"), 0u);

  // A new number is a new profile with its own solicitation numbers.
  Opportunity renumbered = o;
  // Only the number differs, so it has to be part of the key; otherwise the cached entry with
  // "24-567" would be returned.
  renumbered.Number = "NSF 25-100";
  EXPECT_NE(opportunityStaticProfileKey(renumbered), opportunityStaticProfileKey(o));
  EXPECT_EQ(prepareOpportunity(*ctx, renumbered)->SolicitationNumbers, (StringSet{"25-100"}));
  // Fields the profile does not read leave the key alone.
  Opportunity retagged = o;
  // As neither id nor link enters the key, two calls with the same text share one prepared entry.
  retagged.ID = "o2";
  retagged.URL = "https://example.org";
  EXPECT_EQ(opportunityStaticProfileKey(retagged), opportunityStaticProfileKey(o));
}

TEST(MatchingWorkers, PoolSizeFollowsProcessorsAndJobs) {
  struct Case {
    // With 0 jobs the size follows the processors alone: 8 give 7 and 16 give 12, while a single
    // one still gives 2. A small job count lowers it, so 3 jobs on 8 processors take 3 workers. A
    // large one does not raise it: 50 jobs on 6 processors take 5.
    std::size_t jobs, processors, want;
  } cases[] = {{0, 4, 4}, {0, 8, 7}, {0, 16, 12}, {0, 1, 2}, {3, 8, 3}, {1, 1, 1}, {50, 6, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(matchingWorkersFor(c.jobs, c.processors), c.want) << c.jobs << " " << c.processors;
  // The machine's processor count is not known in advance, so the result is compared with the same
  // rule instead of a number.
  EXPECT_EQ(matchingWorkers(0), matchingWorkersFor(0, availableProcessors()));
  EXPECT_GE(availableProcessors(), 1u);
}

TEST(DurationText, WritesDurationsAsTheLogDoes) {
  using std::chrono::milliseconds;
  // The cases cover the edges of the format: zero is plain "0s", trailing zeros of a fraction are
  // dropped, and a zero unit between two others stays. 62,345 ms is one minute and 2.345 s, giving
  // "1m2.345s"; 3,601,000 ms is "1h0m1s".
  struct Case {
    std::chrono::nanoseconds d;
    const char* want;
  } cases[] = {{milliseconds(0), "0s"},
               {milliseconds(850), "850ms"},
               {milliseconds(1234), "1.234s"},
               {milliseconds(62345), "1m2.345s"},
               {milliseconds(1000), "1s"},
               {milliseconds(3601000), "1h0m1s"},
               {std::chrono::microseconds(1500), "1.5ms"}};
  for (const Case& c : cases) EXPECT_EQ(formatDuration(c.d), c.want);
}

}  // namespace
}  // namespace orvanta
