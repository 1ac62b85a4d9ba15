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
#include "core/workers.hpp"
#include "funding/funded_project_key.hpp"
#include "matching/award_clusters.hpp"
#include "matching/award_identity.hpp"
#include "matching/fingerprints.hpp"
#include "matching/matching_workers.hpp"

namespace orvanta {

namespace {

constexpr std::string_view kContextMemoTag =
    "ORVANTA-scoring-context-v7.3-complete-past-recipient-linker";

// Runs task(i) for every index, on a matching pool when there is more than one.
void forEachPerson(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 1) {
    task(0);
  } else if (count > 1) {
    forEachOnWorkers(count, matchingWorkers(count), task);
  }
}

IdfTable populationIdf(const std::vector<std::shared_ptr<const FacultyStaticProfile>>& profiles) {
  std::vector<const TermCounts*> documents;
  for (const auto& profile : profiles) {
    for (const auto& doc : profile->Docs) documents.push_back(doc.get());
  }
  return documentIdf(documents);
}

PersonVectors personVectors(const Faculty& person,
                            std::shared_ptr<const FacultyStaticProfile> profile,
                            const IdfTable& idf) {
  PersonVectors v;
  v.Person = person;
  v.FacultyVec = vectorizeIDs(profile->FacultyTF, idf);
  for (const CachedPublicationTF& pub : profile->PublicationTF)
    v.PublicationVec.push_back({vectorizeIDs(*pub.TF, idf), &pub.Pub});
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
  v.Static = std::move(profile);
  return v;
}

void clearAwardIndexes(ScoringContext& ctx) {
  ctx.AwardRecords.clear();
  ctx.Awards.clear();
  ctx.AwardNumberByKey.clear();
  ctx.AwardProjectKeyByID.clear();
  ctx.AwardSponsorProjects.clear();
  for (PersonVectors& person : ctx.People) {
    person.Awards.clear();
    person.AwardNumbers.clear();
    person.AwardFunding = person.AwardCount = 0;
  }
}

bool hasAttributedPerson(const FundedProject& project) { return !project.Faculty.empty(); }

// The entry of the award's key, made on first sight; a later record under the
// same key takes its place, as a store into a map by key would.
std::size_t indexAward(ScoringContext& ctx, const FundedProject& record) {
  const std::string key = awardProjectCacheKey(record);
  if (!trimSpaceView(record.ID).empty()) ctx.AwardProjectKeyByID[record.ID] = key;
  auto [slot, added] = ctx.AwardNumberByKey.try_emplace(key, ctx.Awards.size());
  if (added) ctx.Awards.push_back({.Key = key});
  AwardEntry& entry = ctx.Awards[slot->second];
  entry.Static = awardProjectStaticProfileFor(record);
  entry.Vec = vectorizeIDs(entry.Static->MatchTF, ctx.IDF);
  entry.SponsorKey = entry.Static->SponsorKey;
  entry.Program = entry.Static->Program;
  entry.Record = &record;
  if (!entry.SponsorKey.empty()) ctx.AwardSponsorProjects[entry.SponsorKey].push_back(slot->second);
  return slot->second;
}

void countAwardClusters(PersonVectors& person) {
  const std::vector<AwardCluster> clusters = clusterUnderlyingAwards(person.Awards);
  person.AwardCount = static_cast<std::int64_t>(clusters.size());
  for (const AwardCluster& cluster : clusters) person.AwardFunding += clusterAwardAmount(cluster);
}

}  // namespace

const PersonVectors* ScoringContext::person(const std::string& id) const {
  auto it = PersonIndexByID.find(id);
  return it == PersonIndexByID.end() ? nullptr : &People[it->second];
}

const AwardEntry* ScoringContext::award(const std::string& key) const {
  auto it = AwardNumberByKey.find(key);
  return it == AwardNumberByKey.end() ? nullptr : &Awards[it->second];
}

std::shared_ptr<ScoringContext> buildScoringContext(const std::vector<Faculty>& people) {
  const std::size_t n = people.size();
  std::vector<std::shared_ptr<const FacultyStaticProfile>> profiles(n);
  forEachPerson(n, [&](std::size_t i) { profiles[i] = facultyStaticProfileFor(people[i], n); });
  auto ctx = std::make_shared<ScoringContext>();
  ctx->IDF = populationIdf(profiles);
  ctx->People.resize(n);
  forEachPerson(
      n, [&](std::size_t i) { ctx->People[i] = personVectors(people[i], profiles[i], ctx->IDF); });
  for (std::size_t i = 0; i < n; ++i) {
    ctx->PersonIndexByID[people[i].ID] = i;
    const std::string& author = people[i].Expertise.OpenAlexAuthorID;
    if (!author.empty()) ctx->OpenAlexToID[author] = people[i].ID;
  }
  return ctx;
}

void attachAwardEvidence(ScoringContext* ctx, const std::vector<FundedProject>& projects) {
  if (ctx == nullptr) return;
  clearAwardIndexes(*ctx);
  // Records are kept in place, so the pointers into them stay valid.
  ctx->AwardRecords.reserve(projects.size());
  std::unordered_map<std::string, std::unordered_set<std::string>> creditedSourceKeys;
  for (const FundedProject& project : projects) {
    if (!hasAttributedPerson(project) || !fundedProjectEligibleForAwardEvidence(project)) continue;
    const FundedProject& record = ctx->AwardRecords.emplace_back(project);
    const std::size_t number = indexAward(*ctx, record);
    const std::string sourceKey = fundedProjectSourceKey(record);
    for (const FundedProjectFacultyRole& role : record.Faculty) {
      if (role.FacultyID.empty()) continue;
      if (!creditedSourceKeys[role.FacultyID].insert(sourceKey).second) continue;
      ctx->Awards[number].Faculty.push_back(role.FacultyID);
      auto person = ctx->PersonIndexByID.find(role.FacultyID);
      if (person == ctx->PersonIndexByID.end()) continue;
      ctx->People[person->second].Awards.push_back(&record);
      ctx->People[person->second].AwardNumbers.push_back(number);
    }
  }
  for (PersonVectors& person : ctx->People) {
    if (!person.Awards.empty()) countAwardClusters(person);
  }
}

std::string scoringContextMemoKey(const std::vector<Faculty>& people,
                                  const std::vector<FundedProject>& projects) {
  std::vector<std::string> personParts, projectParts;
  for (const Faculty& person : people) personParts.push_back(facultyMatchDataFingerprint(person));
  for (const FundedProject& p : projects)
    projectParts.push_back(fundedProjectMatchDataFingerprint(p));
  std::sort(personParts.begin(), personParts.end());
  std::sort(projectParts.begin(), projectParts.end());
  std::vector<std::string> parts{std::string(kContextMemoTag)};
  parts.insert(parts.end(), personParts.begin(), personParts.end());
  parts.insert(parts.end(), projectParts.begin(), projectParts.end());
  return stableID(parts);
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
  const std::string key = scoringContextMemoKey(people, projects);
  ContextMemo& memo = contextMemo();
  {
    std::shared_lock lock(memo.mu);
    if (memo.context && memo.key == key) return memo.context;
  }
  const auto started = std::chrono::steady_clock::now();
  std::shared_ptr<ScoringContext> ctx = buildScoringContext(people);
  attachAwardEvidence(ctx.get(), projects);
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
  auto prepared = std::make_shared<PreparedOpportunity>(PreparedOpportunity{
      .CacheKey = key,
      .Call = vectorizeIDs(profile->CallTF, ctx.IDF),
      .Semantic = profile->Semantic,
      .TitleSemantic = profile->TitleSemantic,
      .SponsorKey = profile->SponsorKey,
      .ProgramLabel = profile->ProgramLabel,
      .RetrievalProgramLabel = profile->RetrievalProgramLabel,
      .SolicitationNumbers = profile->SolicitationNumbers,
      .ProgramAcronyms = profile->ProgramAcronyms,
      .ProgramPhraseTokens = profile->ProgramPhraseTokens,
  });
  ctx.PreparedOpportunities.store(key, prepared);
  return prepared;
}

}  // namespace orvanta
