/*
 * Scores how well one person's evidence fits one call, and puts the result into words. An
 * EvidenceItem holds what stays the same for a call, and pairFigures gathers the numbers of one
 * pair from it. The person is read through one of two adapters, flat tables after
 * castOverPopulation or direct probing before it, and both go through the same scoring templates.
 * The blended figures become a base score, then an award bonus is added. Text is built last, from
 * the finished figures, and only for pairs that are to be explained.
 */
#include "matching/evidence_scorer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "core/rounding.hpp"
#include "core/text.hpp"
#include "expertise/openalex_profile.hpp"
#include "expertise/profile_summary.hpp"
#include "matching/concepts.hpp"
#include "matching/person_pair_table.hpp"
#include "matching/text_model.hpp"

namespace orvanta {

namespace {

// The N most relevant entries in descending relevance; an entry offered later
// goes after every entry at least as relevant, so the earlier one wins a tie.
template <int N>
struct TopList {
  struct Entry {
    double R = 0;
    int Pos = 0;
  };
  std::array<Entry, N> E{};
  int Size = 0;

  // Walks up from the end past strictly weaker entries, then shifts those down one place. With
  // four places holding 0.9, 0.6, 0.6 and 0.2, an offer of 0.6 stops at index 3 and pushes out the
  // 0.2. A full list with nothing weaker leaves i at N, and the offer is dropped.
  void offer(double r, int pos) {
    int i = Size;
    while (i > 0 && E[i - 1].R < r) --i;
    if (i >= N) return;
    for (int j = std::min(Size, N - 1); j > i; --j) E[j] = E[j - 1];
    E[i] = {r, pos};
    if (Size < N) ++Size;
  }
  // Divides by the entries held, not by N: two entries of 0.4 and 0.2 in a list of five give 0.3,
  // not 0.12. An empty list gives 0.
  double mean() const {
    double sum = 0;
    for (int i = 0; i < Size; ++i) sum += E[i].R;
    return Size == 0 ? 0 : sum / Size;
  }
};

// The clamp comes before the cast, so the conversion to int gets a value from 0 to 100.
int clampScore(double x) { return static_cast<int>(std::clamp(roundHalfAway(x), 0.0, 100.0)); }
int truncated(double x) { return static_cast<int>(x); }  // toward zero

// Everything a pair's score and explanation are made of; numbers only.
struct PairFigures {
  TopList<5> Pubs;
  TopList<4> Topics;
  EvidenceBlend Blend;
  // Kept outside the blend because the base score sees it only through SemanticAlignment.
  int EvidenceConcept = 0;
  int TopicCount = 0;
  // The person's covers the concepts were scored with, for the explanation
  // to read where the pair just did; null for a person outside the context.
  const ConceptCover* SemanticCover = nullptr;
  const ConceptCover* DeclaredCover = nullptr;
  std::size_t At = ScoringContext::kNoPerson;  // the person's position in the context
  BaseScore Base;
  AwardEvidence Award;
  bool SameSponsor = false;
  int Score = 0;
};

// One person as the pairs of a cast item read it: flat figures from the
// context's pair table and the item's cosines by slot.
struct CastPerson {
  const PersonPairTable& Table;
  const double* Cosines;
  std::size_t At;
  // Initialised from Table and At, so both must stay declared above it. The designated
  // initialisers that build a CastPerson leave this member to its default.
  const PairPerson& P = Table.person(At);

  int publications() const { return static_cast<int>(P.Publications); }
  // A person's vectors lie side by side in the cosine array: publication i is at First + i, and
  // the year is read by the same slot, so the two cannot drift apart.
  double publicationCosine(int i) const { return Cosines[P.Slots.First + i]; }
  std::int64_t publicationYear(int i) const { return Table.publicationYear(P.Slots.First + i); }
  int topics() const { return static_cast<int>(P.TopicVectors); }
  double topicCosine(int i) const { return Cosines[P.Slots.Topics + i]; }
  double topicFactor(int i) const { return Table.topicFactor(P.Slots.Topics + i); }
  double researchCosine() const { return Cosines[P.Slots.Research]; }
  double departmentCosine() const { return Cosines[P.Slots.Department]; }
  const ConceptCover& semanticCover() const { return Table.semanticCover(At); }
  const ConceptCover& declaredCover() const { return Table.declaredCover(At); }
  const ConceptCover& departmentCover() const { return Table.departmentCover(At); }
  int topicCount() const { return P.TopicCount; }
  AwardEvidence awards(AwardItemTable& table) const {
    return awardEvidenceFor(P.Awards, Table.awardNumbers(P), table);
  }
};

// One person as a single pair reads it: the person's own vectors probed
// against the call.
struct ProbedPerson {
  // Offers the same members as CastPerson, which is the whole contract of the scoring templates. A
  // figure added to one adapter has to be added to the other, and must give the same value there.
  const PersonVectors& V;
  const IndexedTermVector& Call;
  const IdfTable& Idf;
  const PersonAwards& Awards;

  int publications() const { return static_cast<int>(V.PublicationVec.size()); }
  double publicationCosine(int i) const { return Call.cosine(V.PublicationVec[i].Vec, Idf); }
  std::int64_t publicationYear(int i) const { return V.PublicationVec[i].Pub->Year; }
  int topics() const { return static_cast<int>(V.TopicEvidenceVec.size()); }
  double topicCosine(int i) const { return Call.cosine(V.TopicEvidenceVec[i].Vec); }
  double topicFactor(int i) const { return topicWeightFactor(V.TopicEvidenceVec[i].Topic->Weight); }
  double researchCosine() const { return Call.cosine(V.ResearchVec); }
  double departmentCosine() const { return Call.cosine(V.DepartmentVec); }
  const ConceptCover& semanticCover() const { return V.SemanticCover; }
  const ConceptCover& declaredCover() const { return V.DeclaredCover; }
  const ConceptCover& departmentCover() const { return V.DepartmentCover; }
  int topicCount() const { return V.TopicCount; }
  AwardEvidence awards(AwardItemTable& table) const {
    return awardEvidenceFor(Awards, table, false);
  }
};

// Takes the best match, the mean of the top five and a recency figure from the publications. It
// expects an empty f.Pubs, since offers add to what the list already holds.
template <class Person>
void scorePublications(const Person& p, const RecencyTable& recency, PairFigures& f) {
  const int count = p.publications();
  for (int i = 0; i < count; ++i) {
    double r = p.publicationCosine(i);
    // Publications sharing nothing with the call stay out, so they neither fill places in the list
    // nor lower its mean.
    if (r > 0) f.Pubs.offer(r, i);
  }
  // Leaves the three publication figures at 0, and keeps the code below from reading E[0] or
  // dividing by an empty sum.
  if (f.Pubs.Size == 0) return;
  double pubMean = f.Pubs.mean();
  f.Blend.PublicationMax = similarityScore(f.Pubs.E[0].R);
  f.Blend.PublicationBreadth = similarityScore(pubMean);
  // Averages the recency weights by relevance, then scales the result down when the matches are
  // weak, so recent but barely related work earns little. Cosines 0.2 and 0.1 with recency weights
  // 1.0 and 0.7 give 0.27 / 0.3, so 90. The mean of 0.15 gives a factor of 0.675, and 60.75 is cut
  // to 60. The factor reaches 1 at a mean of about 0.22.
  double num = 0, den = 0;
  for (int i = 0; i < f.Pubs.Size; ++i) {
    const auto& e = f.Pubs.E[i];
    num += recency.weight(p.publicationYear(e.Pos)) * e.R;
    den += e.R;
  }
  double base = den > 0 ? roundHalfAway(100 * num / den) : 0;
  f.Blend.RecentEvidence = truncated(base * std::min(1.0, 4.5 * pubMean));
}

// Ranks topics by cosine times weight factor. The list keeps four of them for the themes, while
// the sums run over every topic with a positive cosine.
template <class Person>
void scoreTopics(const Person& p, PairFigures& f) {
  double s1 = 0, s2 = 0, m = 0;
  const int count = p.topics();
  for (int i = 0; i < count; ++i) {
    double r = p.topicCosine(i);
    if (r <= 0) continue;
    double w = r * p.topicFactor(i);
    f.Topics.offer(w, i);
    s1 += w;
    s2 += w * w;
    m = std::max(m, w);
  }
  // s2 / s1 is the mean of the weighted cosines, each weighted by itself, so strong topics
  // dominate and a tail of weak ones costs little. Values 0.4 and 0.2 give 0.2 / 0.6, about 0.333,
  // and 0.62 * 0.333 + 0.38 * 0.4 is about 0.359 before similarityScore. The test on s1 also
  // guards the division.
  f.Blend.TopicAlignment = s1 > 0 ? similarityScore(0.62 * s2 / s1 + 0.38 * m) : 0;
}

// Scores the call's concepts against three covers of the person, and the title's concepts against
// two of them. The cover addresses are kept in the figures, so whatever holds the covers must
// outlive them.
template <class Person>
void scoreConcepts(const Person& p, const PreparedOpportunity& call, PairFigures& f) {
  f.SemanticCover = &p.semanticCover();
  f.DeclaredCover = &p.declaredCover();
  f.EvidenceConcept = semanticAffinityScore(call.SemanticConcepts, p.semanticCover());
  f.Blend.DeclaredConcept = semanticAffinityScore(call.SemanticConcepts, p.declaredCover());
  f.Blend.DepartmentConcept = semanticAffinityScore(call.SemanticConcepts, p.departmentCover());
  f.Blend.TitleBridge = std::max(semanticAffinityScore(call.TitleConcepts, p.semanticCover()),
                                 semanticAffinityScore(call.TitleConcepts, p.declaredCover()));
  // The best source wins, and sources do not add up. Department and declared concepts are
  // discounted first: 90 and 60 become 49 and 55, so with evidence at 50 and a title bridge of 40
  // the alignment is 55.
  f.Blend.SemanticAlignment =
      std::max({truncated(0.55 * f.Blend.DepartmentConcept),
                truncated(0.92 * f.Blend.DeclaredConcept), f.EvidenceConcept, f.Blend.TitleBridge});
}

// Needs freshly made figures, and a mutable item because awards() may fill entries of the item's
// award table.
template <class Person>
void scorePerson(const Person& p, EvidenceItem& item, PairFigures& f) {
  scorePublications(p, item.Recency, f);
  scoreTopics(p, f);
  f.Blend.DeclaredAlignment = similarityScore(p.researchCosine());
  f.Blend.DepartmentScore = similarityScore(p.departmentCosine());
  scoreConcepts(p, item.Prepared, f);
  f.TopicCount = p.topicCount();
  f.Award = p.awards(item.Awards);
}

// The figures of the person at f.At: from the pair table when the item was
// cast, else probed.
void scoreContextPerson(EvidenceItem& item, PairFigures& f) {
  // Requires a real position in f.At, as both branches index by it without a check. Pairs and
  // Cosines are set together by castOverPopulation, so testing Pairs covers both.
  if (item.Pairs != nullptr) {
    scorePerson(CastPerson{.Table = *item.Pairs, .Cosines = item.Cosines.data(), .At = f.At}, item,
                f);
  } else {
    scorePerson(ProbedPerson{.V = *item.Ctx.People[f.At],
                             .Call = item.Call,
                             .Idf = item.Ctx.IDF,
                             .Awards = item.Ctx.awardsAt(f.At)},
                item, f);
  }
}

// Ids are short: compared in place instead of by a library call per pair.
bool sameId(std::string_view a, std::string_view b) {
  // Comparing the lengths first keeps the index valid for both views.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Where the person sits among the context's people. A pass names the position
// it expects; the pair table confirms it without a lookup by id.
std::size_t positionOf(const EvidenceItem& item, const Faculty& person, std::size_t hint) {
  const ScoringContext& ctx = item.Ctx;
  // The bound is tested before id(hint) reads the table. Equal sizes of the id index and the
  // people list rule out shared ids, where the hinted position could differ from the one a lookup
  // gives. When a test fails, the lookup decides.
  if (item.Pairs != nullptr && hint < item.Pairs->size() &&
      ctx.PersonIndexByID.size() == ctx.People.size() && sameId(item.Pairs->id(hint), person.ID)) {
    return hint;
  }
  return ctx.personPosition(person.ID, hint);
}

// Collects all numbers of one pair in the order they depend on each other. A person outside the
// context keeps zero alignments and null covers, which makes the base score 0.
PairFigures pairFigures(EvidenceItem& item, const Faculty& person, std::size_t hint) {
  PairFigures f;
  f.Blend.PublicationCount = static_cast<std::int64_t>(person.Expertise.Publications.size());
  f.Blend.EvidenceConfidence = person.Expertise.EvidenceConfidence;
  f.At = positionOf(item, person, hint);
  if (f.At != ScoringContext::kNoPerson) scoreContextPerson(item, f);
  // Has to follow the scoring of the person, which sets TopicCount, and come before the base
  // score, which branches on the flag. Listed publications count here whether or not they match
  // the call.
  f.Blend.HasEvidence = f.Blend.PublicationCount >= 3 || f.TopicCount >= 3;
  f.Base = evidenceBaseScore(f.Blend);
  f.SameSponsor = f.Award.AnySameSponsor;
  f.Score = scoreWithAwardBonus(f.Base.Score, f.Award.Align, f.Award.Track, f.Award.Program,
                                f.SameSponsor);
  return f;
}

// The format with its "%d" marks replaced by a, then b; built in place, as
// these lines are made for every kept pair.
std::string formatted(std::string_view format, int a, int b = 0) {
  std::string out;
  out.reserve(format.size() + 8);
  const int values[] = {a, b};
  std::size_t used = 0;
  for (std::size_t at = format.find("%d"); at != std::string_view::npos && used < 2;
       at = format.find("%d")) {
    // Sixteen characters hold any 32-bit int with its sign, so the conversion cannot run out of
    // room and its error code is not read.
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, values[used++]).ptr;
    out.append(format.substr(0, at)).append(digits, static_cast<std::size_t>(end - digits));
    format.remove_prefix(at + 2);
  }
  return out.append(format);
}

// The concept labels of the (call, evidence), (call, declared), (title,
// evidence) and (title, declared) pairings, each label once where it first
// appears: the de-duplication of the themes would drop a repeat anyway.
struct ConceptLabels {
  std::array<ConceptLabelSet, 4> Fresh{};  // per pairing, the labels no earlier one had
  ConceptLabelSet All = 0;

  ConceptLabels() = default;
  ConceptLabels(const PairFigures& f, const PreparedOpportunity& p) {
    // Without covers there is nothing to compare, and the sets stay empty. Both covers are set
    // together, so testing one is enough.
    if (f.SemanticCover == nullptr) return;
    std::size_t pairing = 0;
    for (const auto* call : {&p.SemanticConcepts, &p.TitleConcepts}) {
      for (const auto* cover : {f.SemanticCover, f.DeclaredCover}) {
        // Masks out labels already seen before adding the new ones to All. If the first pairing
        // yields bits 0110 and the second 0011, the second keeps 0001 and All becomes 0111. The
        // two statements must stay in this order, or every set would end up empty.
        Fresh[pairing++] = coveredConceptLabelSet(*call, *cover) & ~All;
        All |= Fresh[pairing - 1];
      }
    }
  }
  std::size_t count() const { return static_cast<std::size_t>(std::popcount(All)); }
  void appendTo(std::vector<std::string>& themes) const {
    for (ConceptLabelSet fresh : Fresh) {
      // fresh & (fresh - 1) clears the lowest set bit, so 0110 yields two labels and then ends the
      // loop. Labels come out by pairing, and in byte order within one.
      for (; fresh != 0; fresh &= fresh - 1) themes.emplace_back(firstConceptLabel(fresh));
    }
  }
};

// "Title (2021)", or the title alone without a year; built in place.
std::string titleWithYear(const PublicationHeading& pub) {
  if (pub.Year <= 0) return pub.Title;
  const std::string year = std::to_string(pub.Year);
  std::string out;
  // The 3 stands for the blank and the two brackets.
  out.reserve(pub.Title.size() + year.size() + 3);
  out.append(pub.Title).append(" (").append(year).append(")");
  return out;
}

// Turns finished figures into reasons, themes and publication titles. The thresholds here only
// decide what is mentioned and do not touch the score.
void explain(const EvidenceItem& item, const Faculty& person, const PairFigures& f,
             FacultyMatch& m) {
  // May be null, yet the uses below need no check: they sit behind a non-empty Pubs or Topics
  // list, and those are filled only for a person found in the context.
  const PersonVectors* v =
      f.At == ScoringContext::kNoPerson ? nullptr : item.Ctx.People[f.At].get();
  const EvidenceBlend& b = f.Blend;
  std::vector<std::string> reasons, themes, pubs;
  reasons.reserve(8);  // at most six of the evidence and two of the awards
  if (f.Pubs.Size > 0 && b.PublicationMax >= 25) {
    pubs.reserve(static_cast<std::size_t>(std::min(3, f.Pubs.Size)));
    for (int i = 0; i < std::min(3, f.Pubs.Size); ++i) {
      // Pos may have been counted in the pair table, so that table must list a person's
      // publications in the order of PublicationVec. The topics below rely on the same agreement.
      const PublicationHeading& pub = *v->PublicationVec[f.Pubs.E[i].Pos].Pub;
      pubs.push_back(titleWithYear(pub));
    }
    // The two escaped bytes are a middle dot in UTF-8. The blank after them matters, because a hex
    // digit directly behind would be read as part of the escape.
    reasons.push_back(formatted("Publication evidence: best %d/100 \xC2\xB7 top-5 breadth %d/100",
                                b.PublicationMax, b.PublicationBreadth));
  }
  const bool topicThemes = f.Topics.Size > 0 && b.TopicAlignment >= 20;
  const bool conceptThemes = b.SemanticAlignment >= 30;
  const ConceptLabels labels = conceptThemes ? ConceptLabels(f, item.Prepared) : ConceptLabels();
  themes.reserve((topicThemes ? static_cast<std::size_t>(f.Topics.Size) : 0) + labels.count());
  if (topicThemes) {
    for (int i = 0; i < f.Topics.Size; ++i) {
      const std::string& name = v->TopicEvidenceVec[f.Topics.E[i].Pos].Topic->Name;
      if (!name.empty()) themes.push_back(name);
    }
    reasons.push_back(
        formatted("Comprehensive scholarly-topic alignment: %d/100 across %d active topic(s)",
                  b.TopicAlignment, v->TopicCount));
  }
  if (b.RecentEvidence >= 45) {
    reasons.push_back(formatted("Recent matching publication evidence: %d/100", b.RecentEvidence));
  }
  if (b.DeclaredAlignment >= 35) {
    reasons.push_back(formatted("QRU-declared research alignment: %d/100 (supporting signal)",
                                b.DeclaredAlignment));
  }
  if (conceptThemes) {
    reasons.push_back(formatted("Hybrid concept alignment: %d/100", b.SemanticAlignment));
    labels.appendTo(themes);
  }
  const ExpertiseProfile& e = person.Expertise;
  // A verified profile shows its confidence even without enough evidence, and then gets no
  // cold-start line. An unverified one with evidence gets neither line. The number shown is the
  // confidence used in scoring, so a stored 0 appears as 55 with evidence and as 20 without.
  if (e.Status == "VERIFIED") {
    reasons.push_back(formatted(e.OpenAlexAuthorID.empty()
                                    ? "Evidence confidence: %d/100 \xC2\xB7 scholarly "
                                      "identity/evidence verified"
                                    : "Evidence confidence: %d/100 \xC2\xB7 OpenAlex scholarly "
                                      "identity verified",
                                f.Base.Confidence));
  } else if (!b.HasEvidence) {
    reasons.push_back(
        "Cold-start match: publication evidence is not yet available; score is capped");
  }
  appendAwardEvidenceReasons(f.Award, reasons);
  m.Reasons = std::move(reasons);
  m.Themes = uniqueStrings(std::move(themes));
  m.EvidencePublications = std::move(pubs);
}

}  // namespace

// Uses one of two formulas. With evidence, a weighted mix is scaled by confidence and lifted to a
// concept-based floor. Without it, only declared and department figures count, up to 50.
BaseScore evidenceBaseScore(const EvidenceBlend& b) {
  double base = 0;
  int confidence = 0;
  if (b.HasEvidence) {
    // A stored confidence of 0 is treated as unknown and replaced by 55, not as the lowest
    // possible trust.
    confidence = b.EvidenceConfidence == 0 ? 55 : static_cast<int>(b.EvidenceConfidence);
    // Both sets of weights sum to 1, so the mix stays on the 0 to 100 scale; a changed weight
    // needs a matching change in its set. Below five publications, weight moves from publication
    // matches to topics, declared research and the department.
    double raw =
        b.PublicationCount >= 5
            ? 0.30 * b.PublicationMax + 0.22 * b.PublicationBreadth + 0.30 * b.TopicAlignment +
                  0.10 * b.RecentEvidence + 0.08 * b.DeclaredAlignment
            : 0.20 * b.PublicationMax + 0.10 * b.PublicationBreadth + 0.32 * b.TopicAlignment +
                  0.10 * b.RecentEvidence + 0.23 * b.DeclaredAlignment + 0.05 * b.DepartmentScore;
    // Confidence from 0 to 100 maps to a factor from 0.88 to 1, so it costs at most 12 percent. A
    // confidence of 55 gives 0.946.
    double adjusted = raw * (0.88 + 0.12 * confidence / 100.0);
    // Keeps a strong concept match from being lost when few words are shared. Semantic alignment
    // 90 and declared alignment 50 give a floor of 50. A title bridge of 90 raises it to 0.58 * 90
    // + 0.08 * 50 = 56.2, which ends as 56 if the adjusted mix is lower.
    double floor = 0.5 * b.SemanticAlignment + 0.10 * b.DeclaredAlignment;
    if (b.TitleBridge >= 85) {
      floor = std::max(floor, 0.58 * b.TitleBridge + 0.08 * b.DeclaredAlignment);
    }
    base = std::max(adjusted, floor);
  } else {
    // Takes the better of a concept view and a text view. Concepts at 80 declared and 50
    // department give 39.6, while department score 40 and declared alignment 90 give 76, so the
    // cap leaves 50.
    base = std::min(50.0, std::max(0.42 * b.DeclaredConcept + 0.12 * b.DepartmentConcept,
                                   0.28 * b.DepartmentScore + 0.72 * b.DeclaredAlignment));
    // Clamped while still 64 bits wide, then narrowed. It is only reported in this branch and does
    // not change the score.
    confidence = static_cast<int>(std::clamp<std::int64_t>(b.EvidenceConfidence, 20, 40));
  }
  return {clampScore(base), confidence};
}

int scoreWithAwardBonus(int baseScore, int awardAlignment, int fundingTrackRecord,
                        bool priorProgramRecipient, bool sameSponsor) {
  // Alignment 80 and track record 60 give 4.4 + 2.1 = 6.5, and both flags lift that to 15.5. With
  // both figures at 100 and both flags set, the sum is exactly the cap of 18.
  double bonus = 0.055 * awardAlignment + 0.035 * fundingTrackRecord;
  if (priorProgramRecipient) bonus += 7;
  if (sameSponsor) bonus += 2;
  // Keeps funding history from carrying a poor match. Base 10, alignment 40, track record 100 and
  // a shared sponsor give 7.7, cut to 1.925, so the score is 12 instead of 18. Alignment of 55 or
  // more escapes the cut.
  if (baseScore < 20 && !priorProgramRecipient && awardAlignment < 55) bonus *= 0.25;
  return clampScore(baseScore + std::min(bonus, 18.0));
}

// Entry n holds the weight of a publication n years old, for ages 0 to 63, which is the index
// weight() computes.
RecencyTable::RecencyTable(std::int64_t currentYear) : currentYear_(currentYear) {
  for (std::int64_t age = 0; age < kAges; ++age) {
    byAge_[static_cast<std::size_t>(age)] = recencyWeightAt(currentYear - age, currentYear);
  }
}

// Reached for years of 0 or less and for ages the table does not hold.
double RecencyTable::computedWeight(std::int64_t year) const {
  return recencyWeightAt(year, currentYear_);
}

// Keeps references to the context, the opportunity and its prepared form, so all three must
// outlive the item.
EvidenceItem::EvidenceItem(const ScoringContext& ctx, const Opportunity& opportunity,
                           const PreparedOpportunity& prepared, std::int64_t currentYear)
    : Ctx(ctx),
      Opp(opportunity),
      Prepared(prepared),
      Recency(currentYear),
      Awards(ctx, opportunity, prepared) {
  // Done here so that single pairs can be probed at once, with no cast needed first.
  Call.load(prepared.Call);
}

namespace {

// A worker scores one item after another: each cast reuses the cosine array
// the thread's previous item left, instead of allocating and first-touching
// a population-sized array per item.
thread_local std::vector<double> spareCosines;

}  // namespace

// Keeps the larger of the two arrays, so the spare settles at the size of the biggest population
// met. It goes to the thread that destroys the item.
EvidenceItem::~EvidenceItem() {
  if (Cosines.capacity() > spareCosines.capacity()) spareCosines = std::move(Cosines);
}

// Must finish before the first pair that is to use it, since a set Pairs makes scoring read
// Cosines.
void EvidenceItem::castOverPopulation() {
  Awards.fill();
  Pairs = &Ctx.personPairTable();
  // The exchange empties the spare, so two items alive on one thread never share an array. The
  // array arrives with the previous item's values, so the next call has to overwrite every slot
  // that pairs read.
  if (Cosines.capacity() < spareCosines.capacity()) Cosines = std::exchange(spareCosines, {});
  Ctx.personTermIndex().cosines(Prepared.Call, Cosines);
}

int evidenceScoreOnly(EvidenceItem& item, const Faculty& person) {
  // No position is expected here, so the person is found by id.
  return pairFigures(item, person, ScoringContext::kNoPerson).Score;
}

namespace {

// Fills an empty record with the pair's figures where the record is to stay:
// the record is large and every kept pair makes one, so it is never moved.
void fillRecord(FacultyMatch& m, const EvidenceItem& item, const Faculty& person,
                const PairFigures& f, bool explained) {
  const EvidenceBlend& b = f.Blend;
  m.FacultyID = person.ID;
  m.Name = person.Name;
  m.CollegeID = person.CollegeID;
  m.DepartmentID = person.DepartmentID;
  m.Score = f.Score;
  m.Confidence = f.Base.Confidence;
  m.PublicationMax = b.PublicationMax;
  m.PublicationBreadth = b.PublicationBreadth;
  m.TopicAlignment = b.TopicAlignment;
  m.RecentEvidence = b.RecentEvidence;
  m.DeclaredAlignment = b.DeclaredAlignment;
  m.SemanticAlignment = b.SemanticAlignment;
  m.AwardAlignment = f.Award.Align;
  m.FundingTrackRecord = f.Award.Track;
  m.PriorAwardCount = f.Award.Count;
  m.PriorAwardFunding = f.Award.Funding;
  m.PriorProgramRecipient = f.Award.Program;
  // Marked before the explanation, so that an unexplained record still carries both lists as
  // present. EvidencePublications gets no such mark.
  m.Reasons.markPresent();
  m.Themes.markPresent();
  if (explained) explain(item, person, f, m);
}

}  // namespace

FacultyMatch scoreFacultyEvidenceItem(EvidenceItem& item, int explainMinScore,
                                      const Faculty& person) {
  const PairFigures f = pairFigures(item, person, ScoringContext::kNoPerson);
  FacultyMatch m;
  fillRecord(m, item, person, f, explainMinScore <= 0 || f.Score >= explainMinScore);
  return m;
}

// Prefetches are hints: they change when memory arrives, not any result.
void prefetchPairPerson(const Faculty& person) {
  // The record is larger than a dozen cache lines; these hold what a pair
  // reads of it (the name and ids sit next to the id).
  __builtin_prefetch(&person.ID);
  __builtin_prefetch(&person.Name);
  __builtin_prefetch(&person.Expertise.Status);
  __builtin_prefetch(&person.Expertise.EvidenceConfidence);
  __builtin_prefetch(&person.Expertise.Publications);
}

std::optional<FacultyMatch> scoreFacultyEvidenceKept(EvidenceItem& item, int minScore,
                                                     const Faculty& person, std::size_t position) {
  std::optional<FacultyMatch> kept;
  const PairFigures f = pairFigures(item, person, position);
  // The record is created inside the optional only once the score has passed, and a score equal to
  // minScore is kept.
  if (f.Score >= minScore) fillRecord(kept.emplace(), item, person, f, true);
  return kept;
}

FacultyMatch scoreFacultyEvidencePreparedOpportunityMode(const ScoringContext& ctx,
                                                         int explainMinScore, const Faculty& person,
                                                         const Opportunity& opportunity,
                                                         const PreparedOpportunity& prepared) {
  // Builds a whole item for a single pair. Code that scores many people against one call should
  // share an item, so that the call vector, recency weights and award entries are set up once.
  EvidenceItem item(ctx, opportunity, prepared, currentYear());
  return scoreFacultyEvidenceItem(item, explainMinScore, person);
}

FacultyMatch scoreFacultyEvidence(const ScoringContext& ctx, const Faculty& person,
                                  const Opportunity& opportunity) {
  // Must stay in a local variable, because the item made in the next call refers to the prepared
  // form instead of copying it.
  auto prepared = prepareOpportunity(ctx, opportunity);
  return scoreFacultyEvidencePreparedOpportunityMode(ctx, 0, person, opportunity, *prepared);
}

}  // namespace orvanta
