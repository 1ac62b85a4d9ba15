/*
 * Builds the word counts, concept profiles and program labels that matching needs for a person, an
 * opportunity or an award, and hands them out from three in-memory caches. A lookup returns the
 * profile stored under the record's content key, or builds and stores one on a miss. The caches
 * share one lookup routine and differ in key, builder and size limit. Results are shared pointers
 * to const, so a caller's profile outlives the emptying of its cache.
 */
#include "matching/static_profiles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "expertise/profile_topics.hpp"
#include "matching/award_identity.hpp"
#include "matching/concurrent_cache.hpp"
#include "matching/fingerprints.hpp"
#include "matching/program_label.hpp"
#include "matching/sponsor_key.hpp"

namespace orvanta {

namespace {

// A floor, not a fixed size: facultyStaticProfileForKey uses the larger of this and twice the
// population, so 300 people give 1024 and 3000 give 6000.
constexpr std::size_t kFacultyCacheLimit = 1024;
constexpr std::size_t kItemCacheLimit = 12000;
constexpr std::string_view kOpportunityProfileTag = "opp-static-v5-complete-past-recipient-linker";

ConcurrentCache<FacultyStaticProfile>& facultyStaticProfiles() {
  static ConcurrentCache<FacultyStaticProfile> cache;
  return cache;
}

ConcurrentCache<OpportunityStaticProfile>& opportunityStaticProfiles() {
  static ConcurrentCache<OpportunityStaticProfile> cache;
  return cache;
}

ConcurrentCache<AwardProjectStaticProfile>& awardProjectStaticProfiles() {
  static ConcurrentCache<AwardProjectStaticProfile> cache;
  return cache;
}

// The text is read into words and concepts for people of that department. Adjacent literals join
// without a separator, so a piece that continues on the next line must end with a blank or two
// words fuse.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kDepartmentHints = {{
    {"qru-eng-bae",
     "biological agricultural engineering biosystems bioprocess food agriculture sensing water "
     "precision agriculture"},
    {"qru-eng-che",
     "chemical process energy catalysis materials biochemical polymers separations reaction "
     "engineering"},
    {"qru-eng-cee",
     "civil environmental infrastructure transportation water coastal structures geotechnical "
     "resilience hazards"},
    {"qru-eng-cse",
     "computer science computing artificial intelligence cybersecurity software data algorithms "
     "systems human computer interaction quantum"},
    {"qru-eng-cm",
     "construction management built environment infrastructure safety project management "
     "building information modeling"},
    {"qru-eng-ece",
     "electrical computer engineering electronics power communications semiconductors controls "
     "signal processing embedded systems"},
    {"qru-eng-mie",
     "mechanical industrial engineering manufacturing robotics thermal mechanics optimization "
     "operations research autonomy materials"},
    {"qru-eng-pete",
     "petroleum energy subsurface reservoir carbon geothermal drilling geomechanics fluids"},
    {"qru-eng-dmae",
     "digital media arts engineering virtual production immersive media mixed reality virtual "
     "reality games animation visualization user experience human computer interaction digital "
     "twins"},
}};

// The parts joined by single blanks; empty parts keep their blanks.
template <class Parts>
std::string joinedWithBlanks(const Parts& parts) {
  std::string out;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) out += ' ';
    first = false;
    out += part;
  }
  return out;
}

std::string joined(const std::vector<std::string>& words) { return joinedWithBlanks(words); }

std::string spaced(std::initializer_list<std::string_view> parts) {
  return joinedWithBlanks(parts);
}

// Sized to the distinct terms: the list stays as long as the profile.
std::vector<TermID> profileTerms(const FacultyStaticProfile& profile) {
  // Runs last in buildFacultyProfile, since it reads the four kinds of counts filled before it.
  // Unique removes only neighbouring repeats, hence the sort; erase keeps the spare capacity,
  // which shrink_to_fit asks to give back.
  std::vector<TermID> terms;
  auto add = [&](const TermCounts& counts) {
    for (const TermCount& t : counts) terms.push_back(t.id);
  };
  add(profile.ResearchTF);
  add(profile.DepartmentTF);
  for (const CachedPublicationTF& pub : profile.PublicationTF) add(*pub.TF);
  for (const CachedTopicTF& topic : profile.TopicTF) add(topic.TF);
  std::sort(terms.begin(), terms.end());
  terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
  terms.shrink_to_fit();
  return terms;
}

// Pieces come as pointers, so one can be listed twice to double its weight without being copied
// first; none may be null.
WordIDs concatenated(std::initializer_list<const WordIDs*> pieces) {
  WordIDs out;
  for (const WordIDs* piece : pieces) out.insert(out.end(), piece->begin(), piece->end());
  return out;
}

bool blank(std::string_view text) { return trimSpaceView(text).empty(); }

// The texts of the profile are joined from a few pieces (a title, an
// abstract, topic names); each piece is read into words once and the joined
// texts are counted from the pieces' words.
FacultyStaticProfile buildFacultyProfile(const Faculty& person) {
  const ExpertiseProfile& expertise = person.Expertise;
  const std::vector<ExpertiseTopic> topics = scoringExpertiseTopics(expertise.Topics);
  FacultyStaticProfile profile;
  std::string evidence;
  for (const PublicationEvidence& pub : expertise.Publications) {
    const std::string names = joined(pub.TopicNames);
    const WordIDs title = wordIDs(pub.Title), abstract = wordIDs(pub.Abstract),
                  nameWords = wordIDs(names);
    // The document counts the title twice.
    auto counts = std::make_shared<const TermCounts>(
        countWordSequence(concatenated({&title, &title, &abstract, &nameWords})));
    // A publication with no text is kept out of the document list but still gets its PublicationTF
    // entry below, so those entries match the person's publications one for one and in order.
    if (!(blank(pub.Title) && blank(pub.Abstract) && blank(names))) profile.Docs.push_back(counts);
    profile.PublicationTF.push_back({counts, {.Title = pub.Title, .Year = pub.Year}});
    // The empty first part sets a blank before the title, or it would fuse with the last word of
    // the previous publication.
    evidence += spaced({"", pub.Title, pub.Abstract, names});
  }
  for (const ExpertiseTopic& topic : topics) {
    const WordIDs name = wordIDs(topic.Name), subfield = wordIDs(topic.Subfield),
                  field = wordIDs(topic.Field), domain = wordIDs(topic.Domain);
    // The document counts the name once and leaves out the domain, while the topic's own counts
    // take the name twice and include it. A word found once, in the name alone, therefore counts 1
    // here and 2 there.
    profile.Docs.push_back(std::make_shared<const TermCounts>(
        countWordSequence(concatenated({&name, &subfield, &field}))));
    profile.TopicTF.push_back(
        {countWordSequence(concatenated({&name, &name, &subfield, &field, &domain})), topic});
    evidence += spaced({"", topic.Name, topic.Subfield, topic.Field, topic.Domain});
  }
  profile.ResearchTF = tokenizeIDs(person.Research);
  if (!blank(person.Research))
    profile.Docs.push_back(std::make_shared<const TermCounts>(profile.ResearchTF));
  // An unlisted department gives an empty text. The hint feeds the department counts and concepts
  // but is not added to the documents.
  const std::string_view department = departmentHint(person.DepartmentID);
  profile.DepartmentTF = tokenizeIDs(department);
  profile.SemanticVec = semanticProfile(evidence);
  profile.DeclaredSemantic = semanticProfile(person.Research);
  profile.DepartmentSemantic = semanticProfile(department);
  profile.TopicCount = static_cast<int>(topics.size());
  profile.Terms = profileTerms(profile);
  return profile;
}

// The steps depend on each other: the program label needs the sponsor key, and the call text needs
// the concepts of Semantic. A field newly read here must also join opportunityStaticProfileKey, or
// an edit to it would keep returning the old profile.
OpportunityStaticProfile buildOpportunityProfile(const Opportunity& o) {
  OpportunityStaticProfile profile;
  profile.Semantic = opportunitySemanticProfile(o);
  profile.SponsorKey = opportunitySponsorKey(o);
  profile.ProgramLabel = strictTitleProgramLabel(o.Title, profile.SponsorKey);
  profile.RetrievalProgramLabel = profile.ProgramLabel;
  profile.TitleSemantic = semanticProfile(o.Title);
  profile.SolicitationNumbers = solicitationNumbers(spaced({o.Number, o.Title}));
  profile.ProgramAcronyms = programAcronyms(o.Title);
  profile.ProgramPhraseTokens = programPhraseTokens(o.Title);
  // The title counts three times; the strongest concepts join as words.
  const std::string call = spaced({o.Title, o.Title, o.Title, o.Synopsis, o.Directorate,
                                   semanticExpansionText(profile.Semantic)});
  profile.CallTF = tokenizeIDs(call);
  return profile;
}

AwardProjectStaticProfile buildAwardProfile(const FundedProject& p) {
  AwardProjectStaticProfile profile;
  profile.SponsorKey = projectSponsorKey(p);
  profile.TitleProgramLabel = strictTitleProgramLabel(p.Title, profile.SponsorKey);
  // A label found in the title wins; the program field is asked only when the title gives none.
  profile.Program = profile.TitleProgramLabel.empty()
                        ? explicitProgramFieldLabel(p.Program, profile.SponsorKey)
                        : profile.TitleProgramLabel;
  profile.RetrievalProgram = profile.Program;
  const std::string prefix = awardProgramPrefix(p.Title);
  std::string identity = prefix;
  // With a title label the identity is the title's prefix alone, which may be empty. Without one
  // it is the program field, followed by the prefix if there is one. The acronyms are then taken
  // from that text.
  if (profile.TitleProgramLabel.empty()) {
    identity = prefix.empty() ? p.Program : spaced({p.Program, prefix});
  }
  profile.MatchTF = tokenizeIDs(spaced({p.Title, p.Program, p.Sponsor, p.Agency}));
  profile.SolicitationNumbers = solicitationNumbers(spaced({p.Program, p.Title, p.Notes}));
  profile.IdentityProgramAcronyms = programAcronyms(identity);
  profile.ProgramPhraseTokens = programPhraseTokens(p.Program);
  profile.AwardProgramPrefixTokens = programPhraseTokens(prefix);
  return profile;
}

// Looks up the key, else builds outside any lock and stores; two builders of
// one key both store and the later stays.
template <class V, class Build>
std::shared_ptr<const V> cachedProfile(ConcurrentCache<V>& cache, const std::string& key,
                                       std::size_t limit, Build build) {
  // On a hit the builder does not run, so the key must cover what the builder reads. When two
  // threads miss together each returns its own build, so callers must not compare profiles by
  // address.
  if (auto found = cache.find(key)) return found;
  auto built = std::make_shared<const V>(build());
  cache.store(key, built, limit);
  return built;
}

}  // namespace

// Ids are compared exactly. The returned view points at a literal and stays valid for the whole
// run.
std::string_view departmentHint(std::string_view departmentId) {
  for (const auto& [id, text] : kDepartmentHints) {
    if (id == departmentId) return text;
  }
  return {};
}

std::shared_ptr<const FacultyStaticProfile> facultyStaticProfileFor(const Faculty& person,
                                                                    std::size_t population) {
  return facultyStaticProfileForKey(person, facultyMatchDataFingerprint(person), population);
}

// The fingerprint must belong to this person: on a hit the person is not read at all, and a wrong
// one could return someone else's profile.
std::shared_ptr<const FacultyStaticProfile> facultyStaticProfileForKey(
    const Faculty& person, const std::string& fingerprint, std::size_t population) {
  return cachedProfile(facultyStaticProfiles(), fingerprint,
                       std::max(kFacultyCacheLimit, 2 * population),
                       [&] { return buildFacultyProfile(person); });
}

std::string opportunityStaticProfileKey(const Opportunity& o) {
  return stableID({kOpportunityProfileTag, o.Title, o.Synopsis, o.Directorate, o.Sponsor, o.Agency,
                   o.OpportunityType, o.Number});
}

std::shared_ptr<const OpportunityStaticProfile> opportunityStaticProfileFor(
    const Opportunity& opportunity) {
  return cachedProfile(opportunityStaticProfiles(), opportunityStaticProfileKey(opportunity),
                       kItemCacheLimit, [&] { return buildOpportunityProfile(opportunity); });
}

std::string awardProjectCacheKey(const FundedProject& project) {
  return awardProjectCacheKey(project, fundedProjectMatchDataFingerprint(project));
}

std::string awardProjectCacheKey(const FundedProject& project, const std::string& fingerprint) {
  // An id of blanks only counts as none, so such records with equal fingerprints share one
  // profile, while records with different ids keep separate ones.
  if (trimSpaceView(project.ID).empty()) return "fp:" + fingerprint;
  return "id:" + project.ID + "|" + fingerprint;
}

std::shared_ptr<const AwardProjectStaticProfile> awardProjectStaticProfileFor(
    const FundedProject& project) {
  return awardProjectStaticProfileForKey(project, awardProjectCacheKey(project));
}

std::shared_ptr<const AwardProjectStaticProfile> awardProjectStaticProfileForKey(
    const FundedProject& project, const std::string& key) {
  return cachedProfile(awardProjectStaticProfiles(), key, kItemCacheLimit,
                       [&] { return buildAwardProfile(project); });
}

StaticProfileCacheSizes staticProfileCacheSizes() {
  return {facultyStaticProfiles().size(), opportunityStaticProfiles().size(),
          awardProjectStaticProfiles().size()};
}

// Profiles already handed out stay valid, since their holders share ownership; later lookups build
// anew.
void clearStaticProfileCaches() {
  facultyStaticProfiles().clear();
  opportunityStaticProfiles().clear();
  awardProjectStaticProfiles().clear();
}

}  // namespace orvanta
