#include "matching/scoring_context.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "core/duration_text.hpp"
#include "core/ids.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "funding/funded_project_key.hpp"
#include "json/record_equal.hpp"
#include "matching/award_clusters.hpp"
#include "matching/award_identity.hpp"
#include "matching/fingerprints.hpp"
#include "matching/matching_workers.hpp"
#include "matching/person_pair_table.hpp"

namespace orvanta {

namespace {

constexpr std::string_view kContextMemoTag =
    "ORVANTA-scoring-context-v7.3-complete-past-recipient-linker";
constexpr std::string_view kAwardSetTag = "ORVANTA-award-set-v1";

PersonVectors personVectors(const Faculty& person, const std::string& fingerprint,
                            std::shared_ptr<const FacultyStaticProfile> profile,
                            const IdfTable& idf) {
  PersonVectors v;
  v.Person = person;
  v.Fingerprint = fingerprint;
  for (const CachedPublicationTF& pub : profile->PublicationTF)
    v.PublicationVec.push_back({weighCounts(*pub.TF, idf), &pub.Pub});
  for (const CachedTopicTF& topic : profile->TopicTF) {
    v.TopicEvidenceVec.push_back({vectorizeIDs(topic.TF, idf), &topic.Topic});
    double& weight = v.TopicVec[norm(topic.Topic.Name) + "|" + topic.Topic.Field];
    weight = std::max(weight, topic.Topic.Weight);
  }
  v.TopicCount = profile->TopicCount;
  v.ResearchVec = vectorizeIDs(profile->ResearchTF, idf);
  v.DepartmentVec = vectorizeIDs(profile->DepartmentTF, idf);
  v.SemanticVec = profile->SemanticVec;
  v.DeclaredSemantic = profile->DeclaredSemantic;
  v.DepartmentSemantic = profile->DepartmentSemantic;
  v.SemanticCover = conceptCoverOf(v.SemanticVec);
  v.DeclaredCover = conceptCoverOf(v.DeclaredSemantic);
  v.DepartmentCover = conceptCoverOf(v.DepartmentSemantic);
  v.Static = std::move(profile);
  return v;
}

void clearAwardIndexes(ScoringContext& ctx) {
  ctx.AwardRecords.reset();
  ctx.Awards.clear();
  ctx.AwardNumberByKey.clear();
  ctx.AwardProjectKeyByID.clear();
  ctx.AwardSponsorProjects.clear();
  ctx.AwardTerms = std::make_shared<const TermIndex>();
  ctx.AwardSetKey.clear();
  ctx.AwardsByPerson.assign(ctx.People.size(), PersonAwards{});
}

bool hasAttributedPerson(const FundedProject& project) { return !project.Faculty.empty(); }

void countAwardClusters(PersonAwards& person) {
  const std::vector<AwardCluster> clusters = clusterUnderlyingAwards(person.Awards);
  person.AwardCount = static_cast<std::int64_t>(clusters.size());
  for (const AwardCluster& cluster : clusters) person.AwardFunding += clusterAwardAmount(cluster);
}

// The counts of the person's awards, taken from a context that shares the
// award records when it credited the same records to the same id: clustering
// compares every pair of a person's awards, and an edit elsewhere leaves them.
void countAwardClusters(PersonAwards& person, const std::string& id, const ScoringContext* same) {
  if (same != nullptr) {
    auto it = same->PersonIndexByID.find(id);
    if (it != same->PersonIndexByID.end()) {
      const PersonAwards& before = same->AwardsByPerson[it->second];
      if (before.Awards == person.Awards) {
        person.AwardCount = before.AwardCount;
        person.AwardFunding = before.AwardFunding;
        return;
      }
    }
  }
  countAwardClusters(person);
}

}  // namespace

const PersonVectors* ScoringContext::person(const std::string& id) const {
  auto it = PersonIndexByID.find(id);
  return it == PersonIndexByID.end() ? nullptr : People[it->second].get();
}

const std::string* ScoringContext::knownFingerprint(const Faculty& person) const {
  const PersonVectors* known = this->person(person.ID);
  return known != nullptr && known->Person == person ? &known->Fingerprint : nullptr;
}

std::size_t ScoringContext::personPosition(const std::string& id, std::size_t hint) const {
  if (hint < People.size() && PersonIndexByID.size() == People.size() &&
      People[hint]->Person.ID == id) {
    return hint;
  }
  auto it = PersonIndexByID.find(id);
  return it == PersonIndexByID.end() ? kNoPerson : it->second;
}

const PersonAwards& ScoringContext::awardsAt(std::size_t position) const {
  static const PersonAwards none;
  return position < AwardsByPerson.size() ? AwardsByPerson[position] : none;
}

const PersonAwards& ScoringContext::awardsOf(const std::string& id) const {
  return awardsAt(personPosition(id));
}

const AwardEntry* ScoringContext::award(const std::string& key) const {
  auto it = AwardNumberByKey.find(key);
  return it == AwardNumberByKey.end() ? nullptr : &Awards[it->second];
}

const PersonTermIndex& ScoringContext::personTermIndex() const {
  std::call_once(personTermIndexOnce_,
                 [&] { personTermIndex_ = std::make_unique<const PersonTermIndex>(People, IDF); });
  return *personTermIndex_;
}

const PersonPairTable& ScoringContext::personPairTable() const {
  std::call_once(personPairTableOnce_,
                 [&] { personPairTable_ = std::make_shared<const PersonPairTable>(*this); });
  return *personPairTable_;
}

namespace {

// The match-data fingerprints of people and projects, computed once for the
// memo key and the cache keys alike.
struct MatchDataKeys {
  std::vector<std::string> people;
  std::vector<std::string> projects;
};

MatchDataKeys matchDataKeys(const PeopleRefs& people, const std::vector<FundedProject>& projects) {
  MatchDataKeys keys{std::vector<std::string>(people.size()),
                     std::vector<std::string>(projects.size())};
  forEachOnMatchingWorkers(people.size() + projects.size(), [&](std::size_t i) {
    if (i < people.size()) {
      keys.people[i] = facultyMatchDataFingerprint(*people[i]);
    } else {
      keys.projects[i - people.size()] =
          fundedProjectMatchDataFingerprint(projects[i - people.size()]);
    }
  });
  return keys;
}

std::string memoKeyOf(MatchDataKeys keys) {
  std::sort(keys.people.begin(), keys.people.end());
  std::sort(keys.projects.begin(), keys.projects.end());
  std::vector<std::string> parts{std::string(kContextMemoTag)};
  parts.insert(parts.end(), keys.people.begin(), keys.people.end());
  parts.insert(parts.end(), keys.projects.begin(), keys.projects.end());
  return stableID(parts);
}

std::vector<const TermCounts*> documentsOf(
    const std::vector<std::shared_ptr<const FacultyStaticProfile>>& profiles) {
  std::vector<const TermCounts*> documents;
  for (const auto& profile : profiles) {
    for (const auto& doc : profile->Docs) documents.push_back(doc.get());
  }
  return documents;
}

bool holdsAnyTerm(const FacultyStaticProfile& profile, const std::vector<std::size_t>& indexes) {
  const std::vector<TermID>& terms = profile.Terms;
  return std::any_of(indexes.begin(), indexes.end(), [&](std::size_t i) {
    // A term sits in the list under its word or its pair id.
    const TermID word = static_cast<TermID>(i), pair = word | kBigramTermBit;
    return std::binary_search(terms.begin(), terms.end(), word) ||
           std::binary_search(terms.begin(), terms.end(), pair);
  });
}

// The IDF of a population, updated from the previous context when there is
// one: its people are matched by fingerprint, the documents of those who left
// are taken out and those of who arrived put in. People of the previous
// context whose terms all kept their weight lend their vectors.
class IdfBuild {
 public:
  IdfBuild(const ScoringContext* previous, const std::vector<std::string>& fingerprints,
           const std::vector<std::shared_ptr<const FacultyStaticProfile>>& profiles) {
    if (previous == nullptr) {
      idf = documentIdf(documentsOf(profiles));
      return;
    }
    std::unordered_map<std::string_view, std::vector<std::shared_ptr<const PersonVectors>>> left;
    for (const auto& person : previous->People) left[person->Fingerprint].push_back(person);
    std::vector<std::shared_ptr<const FacultyStaticProfile>> arrived;
    for (std::size_t i = 0; i < fingerprints.size(); ++i) {
      auto it = left.find(fingerprints[i]);
      if (it == left.end() || it->second.empty()) {
        arrived.push_back(profiles[i]);
        continue;
      }
      lenders_.emplace(fingerprints[i], it->second.back());
      it->second.pop_back();
    }
    std::vector<std::shared_ptr<const FacultyStaticProfile>> departed;
    for (const auto& [fingerprint, people] : left) {
      for (const auto& person : people) departed.push_back(person->Static);
    }
    idf = updatedIdf(previous->IDF, documentsOf(departed), documentsOf(arrived), touched_);
    weightsComparable_ = std::max<std::size_t>(idf.documents, 1) ==
                         std::max<std::size_t>(previous->IDF.documents, 1);
    if (!weightsComparable_) lenders_.clear();
  }

  // Whether a vector of these terms (counts or weights) weighs every term as
  // the previous context's IDF did.
  template <class Terms>
  bool keepsWeights(const Terms& terms) const {
    return weightsComparable_ && std::none_of(terms.begin(), terms.end(), [&](const auto& t) {
             return std::binary_search(touched_.begin(), touched_.end(), termIndex(t.id));
           });
  }

  // Vectors of the previous context still right for this person, or null.
  std::shared_ptr<const PersonVectors> lender(const std::string& fingerprint,
                                              const FacultyStaticProfile& profile) const {
    auto it = lenders_.find(fingerprint);
    if (it == lenders_.end() || holdsAnyTerm(profile, touched_)) return nullptr;
    return it->second;
  }

  IdfTable idf;

 private:
  std::vector<std::size_t> touched_;  // sorted
  bool weightsComparable_ = false;    // with a previous context of as many documents
  std::unordered_map<std::string, std::shared_ptr<const PersonVectors>> lenders_;
};

// The context of the people, and how its IDF differs from the previous one's.
struct BuiltContext {
  std::shared_ptr<ScoringContext> ctx;
  IdfBuild idf;
};

BuiltContext buildContext(const PeopleRefs& people, const std::vector<std::string>& fingerprints,
                          const ScoringContext* previous) {
  const std::size_t n = people.size();
  std::vector<std::shared_ptr<const FacultyStaticProfile>> profiles(n);
  forEachOnMatchingWorkers(n, [&](std::size_t i) {
    profiles[i] = facultyStaticProfileForKey(*people[i], fingerprints[i], n);
  });
  auto ctx = std::make_shared<ScoringContext>();
  IdfBuild idf(previous, fingerprints, profiles);
  ctx->IDF = std::move(idf.idf);
  ctx->People.resize(n);
  forEachOnMatchingWorkers(n, [&](std::size_t i) {
    ctx->People[i] = idf.lender(fingerprints[i], *profiles[i]);
    if (!ctx->People[i]) {
      ctx->People[i] = std::make_shared<const PersonVectors>(
          personVectors(*people[i], fingerprints[i], profiles[i], ctx->IDF));
    }
  });
  for (std::size_t i = 0; i < n; ++i) {
    ctx->PersonIndexByID[people[i]->ID] = i;
    const std::string& author = people[i]->Expertise.OpenAlexAuthorID;
    if (!author.empty()) ctx->OpenAlexToID[author] = people[i]->ID;
  }
  return {std::move(ctx), std::move(idf)};
}

// The previous context's prepared calls whose terms all kept their weights
// are this context's too: the same static profile gives the same vector.
// Calls that left the catalogue would be handed on for good, so past the
// limit of the static profile caches the new context starts empty.
void lendPreparedOpportunities(const ScoringContext& previous, const IdfBuild& idf,
                               ScoringContext& ctx) {
  constexpr std::size_t kLendLimit = 12000;
  if (previous.PreparedOpportunities.size() > kLendLimit) return;
  previous.PreparedOpportunities.forEach(
      [&](const std::string& key, const std::shared_ptr<const PreparedOpportunity>& prepared) {
        if (idf.keepsWeights(prepared->Call)) ctx.PreparedOpportunities.store(key, prepared);
      });
}

// The entry of the award's key, made on first sight; a later record under the
// same key takes its place, as a store into a map by key would. `same`, a
// context that indexed equal records under the same keys, lends the identity
// of the entry of the same number, and its vector when `idf` kept the weights
// of its terms. True when the vector was lent.
bool indexAward(ScoringContext& ctx, const FundedProject& record, const std::string& key,
                const ScoringContext* same, const IdfBuild* idf, std::size_t& number) {
  if (!trimSpaceView(record.ID).empty()) ctx.AwardProjectKeyByID[record.ID] = key;
  auto [slot, added] = ctx.AwardNumberByKey.try_emplace(key, ctx.Awards.size());
  number = slot->second;
  if (added) ctx.Awards.push_back({.Key = key});
  AwardEntry& entry = ctx.Awards[number];
  entry.Static = awardProjectStaticProfileForKey(record, key);
  const bool lent = same != nullptr && idf != nullptr && idf->keepsWeights(entry.Static->MatchTF);
  entry.Vec = lent ? same->Awards[number].Vec : vectorizeIDs(entry.Static->MatchTF, ctx.IDF);
  entry.SponsorKey = entry.Static->SponsorKey;
  entry.Program = entry.Static->Program;
  entry.Record = &record;
  entry.Identity = same != nullptr ? same->Awards[number].Identity
                                   : std::make_shared<const AwardProgramIdentity>(
                                         awardProgramIdentity(*entry.Static, record));
  entry.Marks = entry.Identity->Marks;
  if (!entry.SponsorKey.empty()) ctx.AwardSponsorProjects[entry.SponsorKey].push_back(number);
  return lent;
}

// The ledger records that count as award evidence: their ledger positions,
// their award keys in the same order, and the digest of those keys.
struct EvidenceRecords {
  std::vector<std::size_t> positions;
  std::vector<std::string> keys;
  std::string setKey;
};

EvidenceRecords evidenceRecords(const std::vector<FundedProject>& projects,
                                const std::vector<std::string>& fingerprints) {
  EvidenceRecords out;
  out.keys.emplace_back(kAwardSetTag);
  for (std::size_t p = 0; p < projects.size(); ++p) {
    const FundedProject& project = projects[p];
    if (!hasAttributedPerson(project) || !fundedProjectEligibleForAwardEvidence(project)) continue;
    out.positions.push_back(p);
    out.keys.push_back(awardProjectCacheKey(project, fingerprints[p]));
  }
  out.setKey = stableID(out.keys);
  out.keys.erase(out.keys.begin());
  return out;
}

// The previous context when it indexed records equal to these under the same
// keys, so that its records and award identities can be shared; else null.
// The records are compared whole: a field the fingerprints leave out still
// counts.
const ScoringContext* sameAwardRecords(const ScoringContext* previous,
                                       const EvidenceRecords& evidence,
                                       const std::vector<FundedProject>& projects) {
  if (previous == nullptr || !previous->AwardRecords || previous->AwardSetKey != evidence.setKey)
    return nullptr;
  const std::vector<FundedProject>& records = *previous->AwardRecords;
  if (records.size() != evidence.positions.size()) return nullptr;
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (!json::sameValue(records[k], projects[evidence.positions[k]])) return nullptr;
  }
  return previous;
}

std::shared_ptr<const std::vector<FundedProject>> copiedRecords(
    const std::vector<FundedProject>& projects, const std::vector<std::size_t>& positions) {
  auto records = std::make_shared<std::vector<FundedProject>>();
  records->reserve(positions.size());
  for (std::size_t p : positions) records->push_back(projects[p]);
  return records;
}

// `previous` and `idf` (how this context's IDF differs from the previous
// one's) let equal records share what does not depend on the people.
void attachAwards(ScoringContext& ctx, const std::vector<FundedProject>& projects,
                  const std::vector<std::string>& fingerprints,
                  const ScoringContext* previous = nullptr, const IdfBuild* idf = nullptr) {
  clearAwardIndexes(ctx);
  const EvidenceRecords evidence = evidenceRecords(projects, fingerprints);
  const ScoringContext* same = sameAwardRecords(previous, evidence, projects);
  ctx.AwardRecords =
      same != nullptr ? same->AwardRecords : copiedRecords(projects, evidence.positions);
  std::unordered_map<std::string, std::unordered_set<std::string>> creditedSourceKeys;
  bool everyVectorLent = same != nullptr;
  for (std::size_t k = 0; k < evidence.keys.size(); ++k) {
    const FundedProject& record = (*ctx.AwardRecords)[k];
    std::size_t number = 0;
    if (!indexAward(ctx, record, evidence.keys[k], same, idf, number)) everyVectorLent = false;
    const std::string sourceKey = fundedProjectSourceKey(record);
    for (const FundedProjectFacultyRole& role : record.Faculty) {
      if (role.FacultyID.empty()) continue;
      if (!creditedSourceKeys[role.FacultyID].insert(sourceKey).second) continue;
      ctx.Awards[number].Faculty.push_back(role.FacultyID);
      auto person = ctx.PersonIndexByID.find(role.FacultyID);
      if (person == ctx.PersonIndexByID.end()) continue;
      ctx.AwardsByPerson[person->second].Awards.push_back(&record);
      ctx.AwardsByPerson[person->second].AwardNumbers.push_back(number);
    }
  }
  for (std::size_t p = 0; p < ctx.People.size(); ++p) {
    PersonAwards& person = ctx.AwardsByPerson[p];
    if (!person.Awards.empty()) countAwardClusters(person, ctx.People[p]->Person.ID, same);
  }
  ctx.AwardSetKey = evidence.setKey;
  if (everyVectorLent) {
    ctx.AwardTerms = same->AwardTerms;
    return;
  }
  std::vector<const TermVector*> awardVectors;
  awardVectors.reserve(ctx.Awards.size());
  for (const AwardEntry& award : ctx.Awards) awardVectors.push_back(&award.Vec);
  ctx.AwardTerms = std::make_shared<const TermIndex>(awardVectors);
}

}  // namespace

PeopleRefs peopleRefs(const std::vector<Faculty>& people) {
  PeopleRefs refs;
  refs.reserve(people.size());
  for (const Faculty& person : people) refs.push_back(&person);
  return refs;
}

std::shared_ptr<ScoringContext> buildScoringContext(const std::vector<Faculty>& people) {
  const PeopleRefs refs = peopleRefs(people);
  return buildContext(refs, matchDataKeys(refs, {}).people, nullptr).ctx;
}

void attachAwardEvidence(ScoringContext* ctx, const std::vector<FundedProject>& projects) {
  if (ctx != nullptr) attachAwards(*ctx, projects, matchDataKeys({}, projects).projects);
}

std::string scoringContextMemoKey(const std::vector<Faculty>& people,
                                  const std::vector<FundedProject>& projects) {
  return memoKeyOf(matchDataKeys(peopleRefs(people), projects));
}

namespace {

struct ContextMemo {
  std::shared_mutex mu;
  std::string key;
  std::shared_ptr<const ScoringContext> context;
};

ContextMemo& contextMemo() {
  static ContextMemo memo;
  return memo;
}

}  // namespace

std::shared_ptr<const ScoringContext> buildScoringContextWithAwardsCached(
    const std::vector<Faculty>& people, const std::vector<FundedProject>& projects) {
  const PeopleRefs refs = peopleRefs(people);
  MatchDataKeys keys = matchDataKeys(refs, projects);
  return buildScoringContextWithAwardsCached(refs, projects, std::move(keys.people),
                                             std::move(keys.projects));
}

std::shared_ptr<const ScoringContext> buildScoringContextWithAwardsCached(
    const PeopleRefs& people, const std::vector<FundedProject>& projects,
    std::vector<std::string> personFingerprints, std::vector<std::string> projectFingerprints) {
  const auto started = std::chrono::steady_clock::now();
  const MatchDataKeys keys{std::move(personFingerprints), std::move(projectFingerprints)};
  const std::string key = memoKeyOf(keys);
  ContextMemo& memo = contextMemo();
  std::shared_ptr<const ScoringContext> previous;
  {
    std::shared_lock lock(memo.mu);
    if (memo.context && memo.key == key) return memo.context;
    previous = memo.context;
  }
  // The previous context lends the vectors of people its IDF left unchanged.
  BuiltContext built = buildContext(people, keys.people, previous.get());
  // It also shares its award records, identities and vectors while they hold,
  // and its prepared calls.
  attachAwards(*built.ctx, projects, keys.projects, previous.get(), &built.idf);
  if (previous) lendPreparedOpportunities(*previous, built.idf, *built.ctx);
  std::shared_ptr<ScoringContext> ctx = std::move(built.ctx);
  {
    std::unique_lock lock(memo.mu);
    memo.key = key;
    memo.context = ctx;
  }
  const auto elapsed =
      std::chrono::round<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  ORV_LOG("matching context prepared in {} for {} faculty and {} funded projects",
          formatDuration(elapsed), people.size(), projects.size());
  return ctx;
}

std::shared_ptr<const ScoringContext> memoisedScoringContext() {
  ContextMemo& memo = contextMemo();
  std::shared_lock lock(memo.mu);
  return memo.context;
}

void clearScoringContextMemo() {
  ContextMemo& memo = contextMemo();
  std::unique_lock lock(memo.mu);
  memo.key.clear();
  memo.context.reset();
}

std::shared_ptr<const PreparedOpportunity> prepareOpportunity(const ScoringContext& ctx,
                                                              const Opportunity& opportunity) {
  const std::string key = opportunityStaticProfileKey(opportunity);
  if (auto found = ctx.PreparedOpportunities.find(key)) return found;
  const auto profile = opportunityStaticProfileFor(opportunity);
  auto prepared = std::make_shared<PreparedOpportunity>();
  static_cast<OpportunityProfileFields&>(*prepared) = *profile;
  prepared->CacheKey = key;
  prepared->Call = vectorizeIDs(profile->CallTF, ctx.IDF);
  prepared->SemanticConcepts = callConceptsOf(prepared->Semantic);
  prepared->TitleConcepts = callConceptsOf(prepared->TitleSemantic);
  // The key holds sponsor and agency, so an empty profile key is the
  // opportunity's own.
  prepared->Identity = withLinkMarks({.SponsorKey = prepared->SponsorKey,
                                      .ProgramLabel = prepared->ProgramLabel,
                                      .SolicitationNumbers = prepared->SolicitationNumbers,
                                      .ProgramAcronyms = prepared->ProgramAcronyms,
                                      .ProgramPhraseTokens = prepared->ProgramPhraseTokens});
  ctx.PreparedOpportunities.store(key, prepared);
  return prepared;
}

}  // namespace orvanta
