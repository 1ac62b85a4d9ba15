/*
 * Turns text into weights over a fixed table of concepts and scores how well a person's concepts
 * cover those of a call. Text is normalised and matched against concept aliases to give a
 * ConceptProfile; a call's profile merges its title, directorate and synopsis. A person's profile
 * can be spread over related concepts once, as a ConceptCover, and then scored against many calls
 * held as CallConcepts. The lookup tables are built on first use and only read afterwards.
 * Profiles, covers and tables are all indexed by a concept's position in semanticConcepts(), so
 * these positions must agree everywhere.
 */
#include "matching/concepts.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <unordered_map>

#include "core/rounding.hpp"
#include "core/text.hpp"
#include "matching/program_tokens.hpp"

namespace orvanta {

namespace {

constexpr double kFirstHitWeight = 0.72;
constexpr double kFurtherHitWeight = 0.12;
constexpr double kTitleBoost = 1.35;
constexpr double kDirectorateScale = 0.92;
constexpr double kRelatedSynopsisScale = 0.82;
constexpr double kUnrelatedSynopsisScale = 0.58;
constexpr double kSynopsisOnlyScale = 0.9;
constexpr double kExpansionMinWeight = 0.45;
constexpr std::size_t kExpansionConcepts = 6;
constexpr std::size_t kExpansionAliases = 4;
// A listed relation is tested before a shared group, so a pair that has both gets 0.7.
constexpr double kRelatedLink = 0.7;
constexpr double kGroupLink = 0.45;
// A same-group link gives at most 0.45 for weights up to 1, so it cannot earn a label. A listed
// link can, once the person's weight reaches about 0.79.
constexpr double kCoveredLabelMin = 0.55;

// One normalised alias as its words, filed under its first word so a scan of
// a text tries at each word only the aliases that can start there.
struct AliasWords {
  std::vector<std::string_view> words;  // views into the normalised alias
  std::size_t position;                 // of its concept
};

// A cheap test that rules out most words before the hash lookup: a word can
// start an alias only if some alias's first word has its length, first byte
// and last byte.
class FirstWordFilter {
 public:
  void add(std::string_view word) { bits_[slot(word)] = true; }
  // True may be a false alarm, which the map lookup then settles; false is certain. The word must
  // not be empty, as its first and last bytes are read.
  bool mayStart(std::string_view word) const { return bits_[slot(word)]; }

 private:
  // The length, capped at 31, sits above the first byte and the last byte. "data" gives 4, 0x64
  // and 0x61, hence slot 0x46461. The largest slot is one below 32 << 16, the size of bits_. The
  // unsigned casts keep bytes above 127 from turning negative and spoiling the index.
  static std::size_t slot(std::string_view word) {
    const std::size_t length = std::min<std::size_t>(word.size(), 31);
    return (length << 16) | (static_cast<unsigned char>(word.front()) << 8) |
           static_cast<unsigned char>(word.back());
  }
  std::vector<bool> bits_ = std::vector<bool>(32 << 16, false);
};

struct ConceptTables {
  std::vector<std::vector<std::string>> normalizedAliases;  // by concept position
  std::vector<AliasWords> aliases;
  // Holds indexes into aliases as 16-bit numbers, which limits the table to 65,536 aliases.
  std::unordered_map<std::string_view, std::vector<std::uint16_t>> aliasesByFirstWord;
  FirstWordFilter firstWords;
  std::unordered_map<std::string_view, std::size_t> positionByID;
  // listed[a][b]: a's related list holds b or b's holds a.
  std::array<std::array<bool, kConceptCount>, kConceptCount> listed{};
  // Also true of a grouped concept with itself; bestCover looks at the concept's own weight before
  // it reads this.
  std::array<std::array<bool, kConceptCount>, kConceptCount> sameGroup{};
  // The labels in byte order, each once, and the position of each concept's
  // label among them (kConceptCount for an empty label).
  std::vector<std::string_view> labels;
  std::array<std::size_t, kConceptCount> labelSlot{};
};

// The static local is initialised once, even when threads arrive together. The builder must not
// call anything that itself calls tables(), such as conceptIndex, because re-entering the
// initialisation is undefined.
const ConceptTables& tables() {
  static const ConceptTables t = [] {
    ConceptTables built;
    const auto& concepts = semanticConcepts();
    for (std::size_t c = 0; c < concepts.size(); ++c) built.positionByID[concepts[c].ID] = c;
    built.normalizedAliases.resize(concepts.size());
    for (std::size_t c = 0; c < concepts.size(); ++c) {
      for (std::string_view alias : concepts[c].Aliases)
        built.normalizedAliases[c].push_back(normSemanticText(alias));
    }
    // The alias texts are complete now, so views into them stay valid.
    for (std::size_t c = 0; c < concepts.size(); ++c) {
      for (const std::string& alias : built.normalizedAliases[c]) {
        auto words = blankWords(alias);
        // An alias made up of separators alone leaves no words, and front() below needs one.
        if (words.empty()) continue;
        built.firstWords.add(words.front());
        // The current size is the index the alias is about to get, so this has to precede the
        // push_back, which also moves the words away.
        built.aliasesByFirstWord[words.front()].push_back(
            static_cast<std::uint16_t>(built.aliases.size()));
        built.aliases.push_back({std::move(words), c});
      }
    }
    for (std::size_t a = 0; a < concepts.size(); ++a) {
      for (std::string_view related : concepts[a].Related) {
        auto b = built.positionByID.find(related);
        // A related id that names no concept is skipped.
        if (b == built.positionByID.end()) continue;
        built.listed[a][b->second] = built.listed[b->second][a] = true;
      }
      for (std::size_t b = 0; b < concepts.size(); ++b) {
        // Concepts without a group are not treated as sharing one.
        built.sameGroup[a][b] =
            !concepts[a].Group.empty() && concepts[a].Group == concepts[b].Group;
      }
    }
    for (const SemanticConcept& c : concepts) {
      if (!c.Label.empty()) built.labels.push_back(c.Label);
    }
    // unique drops only neighbouring duplicates and lower_bound needs order, so the sort comes
    // first. It also fixes the order in which label sets are read out.
    std::sort(built.labels.begin(), built.labels.end());
    built.labels.erase(std::unique(built.labels.begin(), built.labels.end()), built.labels.end());
    for (std::size_t c = 0; c < concepts.size(); ++c) {
      // Concepts with the same label get the same slot. An empty label would land on slot 0 here,
      // hence the separate value for it.
      auto at = std::lower_bound(built.labels.begin(), built.labels.end(), concepts[c].Label);
      built.labelSlot[c] = concepts[c].Label.empty()
                               ? kConceptCount
                               : static_cast<std::size_t>(at - built.labels.begin());
    }
    // Returning by move or in place keeps the vectors' buffers, so the views into the alias
    // strings hold. A copy would leave them pointing at the destroyed original.
    return built;
  }();
  return t;
}

bool startsWithWords(const std::vector<std::string_view>& text, std::size_t at,
                     const std::vector<std::string_view>& alias) {
  // at must not exceed the text's size, or the unsigned subtraction wraps round; the caller's loop
  // ensures this.
  if (text.size() - at < alias.size()) return false;
  return std::equal(alias.begin(), alias.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
}

bool relatedPositions(std::size_t a, std::size_t b) {
  const ConceptTables& t = tables();
  return a == b || t.listed[a][b] || t.sameGroup[a][b];
}

bool relatedToAny(std::size_t c, const ConceptProfile& profile) {
  for (std::size_t r = 0; r < kConceptCount; ++r) {
    if (profile[r] > 0 && relatedPositions(c, r)) return true;
  }
  return false;
}

// Takes the larger weight and does not add, so a concept found in several fields is not counted
// twice.
void enterIfLarger(ConceptProfile& profile, std::size_t c, double weight) {
  if (profile[c] < weight) profile[c] = weight;
}

// The person's best cover of one call concept: its own weight, else the best
// related (0.7) or same-group (0.45) link times the person's weight.
double bestCover(std::size_t c, const ConceptProfile& person) {
  // The concept's own weight wins even over a stronger link: at 0.3 it stays 0.3, though a related
  // concept at 1.0 would give 0.7. Positive weights from semanticProfile start at 0.72, above what
  // a link can give.
  if (person[c] > 0) return person[c];
  const ConceptTables& t = tables();
  double best = 0;
  for (std::size_t f = 0; f < kConceptCount; ++f) {
    if (!(person[f] > 0)) continue;
    double link = t.listed[c][f] ? kRelatedLink : t.sameGroup[c][f] ? kGroupLink : 0;
    best = std::max(best, link * person[f]);
  }
  return best;
}

// How well the person covers the call, 0..100: the call's weights times the
// person's best covers, over the call's total weight.
int coverage(const ConceptProfile& call, const ConceptProfile& person) {
  if (call.empty() || person.empty()) return 0;
  double covered = 0, total = 0;
  for (std::size_t c = 0; c < kConceptCount; ++c) {
    if (!(call[c] > 0)) continue;
    // Take call weights 1.0 and 0.5, and a person with 0.72 on the first and 1.0 on a concept
    // related to the second. Covered is 0.72 + 0.7 × 0.5 = 1.07 of 1.5, which scores 71.
    covered += bestCover(c, person) * call[c];
    total += call[c];
  }
  if (!(total > 0)) return 0;
  return static_cast<int>(std::clamp(roundHalfAway(100 * covered / total), 0.0, 100.0));
}

}  // namespace

const SemanticConcept* conceptByID(std::string_view id) {
  std::size_t c = conceptIndex(id);
  return c < kConceptCount ? &semanticConcepts()[c] : nullptr;
}

// An unknown id gives kConceptCount, one past the last position, so callers must test the result
// before indexing with it.
std::size_t conceptIndex(std::string_view id) {
  const auto& positions = tables().positionByID;
  auto it = positions.find(id);
  return it == positions.end() ? kConceptCount : it->second;
}

bool ConceptProfile::empty() const {
  return std::none_of(Weight.begin(), Weight.end(), [](double w) { return w > 0; });
}

double ConceptProfile::weightOf(std::string_view id) const {
  std::size_t c = conceptIndex(id);
  return c < kConceptCount ? Weight[c] : 0;
}

ConceptProfile conceptProfileOf(
    std::initializer_list<std::pair<std::string_view, double>> weights) {
  ConceptProfile profile;
  for (const auto& [id, w] : weights) {
    std::size_t c = conceptIndex(id);
    // Unknown ids are dropped, and when an id is repeated its last weight stays.
    if (c < kConceptCount) profile[c] = w;
  }
  return profile;
}

const std::vector<std::string>& normalizedSemanticAliases(std::size_t conceptPosition) {
  // A position outside the table throws std::out_of_range. The reference stays valid for as long
  // as the tables do.
  return tables().normalizedAliases.at(conceptPosition);
}

// Aliases and scanned texts both pass through here, so a change affects both sides of the match
// alike. "R&D/Labs" becomes "r and d labs" with a blank at either end; without the blanks around
// "and" the three words would run together.
std::string normSemanticText(std::string_view text) {
  std::string replaced;
  replaced.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '&') {
      replaced += " and ";
    } else {
      replaced += std::string_view("-/_.,():;").find(c) == std::string_view::npos ? c : ' ';
    }
  }
  return " " + joinWords(blankWords(toLowerUnicode(replaced))) + " ";
}

ConceptProfile semanticProfile(std::string_view text) {
  ConceptProfile profile;
  if (text.empty()) return profile;
  const ConceptTables& t = tables();
  const std::string normalized = normSemanticText(text);
  // These are views into normalized, which must stay unchanged while they are in use.
  const std::vector<std::string_view> words = blankWords(normalized);
  // An alias counts once however often it occurs; it occurs where the words
  // of the text continue with its words, as a blank-bounded substring would.
  std::vector<bool> aliasHit(t.aliases.size(), false);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!t.firstWords.mayStart(words[i])) continue;
    auto starting = t.aliasesByFirstWord.find(words[i]);
    if (starting == t.aliasesByFirstWord.end()) continue;
    // All aliases that begin with this word are tried, not just the longest, so a short alias and
    // a longer one that starts with it can both hit.
    for (std::uint16_t a : starting->second) {
      if (!aliasHit[a] && startsWithWords(words, i, t.aliases[a].words)) aliasHit[a] = true;
    }
  }
  std::array<int, kConceptCount> hits{};
  // Counts aliases, not occurrences. Two aliases of one concept that normalise to the same words
  // count as two hits.
  for (std::size_t a = 0; a < t.aliases.size(); ++a) {
    if (aliasHit[a]) ++hits[t.aliases[a].position];
  }
  for (std::size_t c = 0; c < kConceptCount; ++c) {
    // One alias gives 0.72, two give 0.84 and three 0.96; a fourth would reach 1.08 and is capped
    // at 1.
    if (hits[c] > 0)
      profile[c] = std::min(1.0, kFirstHitWeight + kFurtherHitWeight * (hits[c] - 1));
  }
  return profile;
}

ConceptProfile opportunitySemanticProfile(const Opportunity& opportunity) {
  const ConceptProfile title = semanticProfile(opportunity.Title);
  const ConceptProfile directorate = semanticProfile(opportunity.Directorate);
  const ConceptProfile synopsis = semanticProfile(opportunity.Synopsis);
  ConceptProfile result;
  for (std::size_t c = 0; c < kConceptCount; ++c) {
    // A single title hit becomes 1.35 × 0.72 = 0.972, and two hits are capped at 1.
    if (title[c] > 0) result[c] = std::min(1.0, kTitleBoost * title[c]);
  }
  for (std::size_t c = 0; c < kConceptCount; ++c) {
    if (directorate[c] > 0) enterIfLarger(result, c, kDirectorateScale * directorate[c]);
  }
  // Taken before the synopsis is read, so synopsis concepts cannot frame one another; without a
  // title or directorate concept they all get the same scale.
  const bool framed = !title.empty() || !directorate.empty();
  // Synopsis concepts in table order, each tested against the result as it
  // fills, so one that entered counts for those after it.
  for (std::size_t c = 0; c < kConceptCount; ++c) {
    if (!(synopsis[c] > 0)) continue;
    // A single hit of 0.72 gives 0.648 unframed, about 0.59 when related and about 0.42 when not.
    // The last falls below the minimum for expansion text. A concept already in the result counts
    // as related to itself.
    double scale = !framed                   ? kSynopsisOnlyScale
                   : relatedToAny(c, result) ? kRelatedSynopsisScale
                                             : kUnrelatedSynopsisScale;
    enterIfLarger(result, c, scale * synopsis[c]);
  }
  return result;
}

bool semanticConceptRelated(std::string_view a, std::string_view b) {
  // Equal ids are related even when the table does not know them.
  if (a == b) return true;
  std::size_t x = conceptIndex(a), y = conceptIndex(b);
  return x < kConceptCount && y < kConceptCount && relatedPositions(x, y);
}

std::string semanticExpansionText(const ConceptProfile& profile) {
  std::vector<std::size_t> strong;
  for (std::size_t c = 0; c < kConceptCount; ++c) {
    if (profile[c] >= kExpansionMinWeight) strong.push_back(c);
  }
  // The stable sort keeps table order between equal weights, so the cut to six concepts and the
  // resulting text are repeatable.
  std::stable_sort(strong.begin(), strong.end(),
                   [&](std::size_t a, std::size_t b) { return profile[a] > profile[b]; });
  if (strong.size() > kExpansionConcepts) strong.resize(kExpansionConcepts);
  std::vector<std::string_view> parts;
  for (std::size_t c : strong) {
    const SemanticConcept& entry = semanticConcepts()[c];
    parts.push_back(entry.Label);
    std::size_t aliases = std::min(kExpansionAliases, entry.Aliases.size());
    parts.insert(parts.end(), entry.Aliases.begin(),
                 entry.Aliases.begin() + static_cast<std::ptrdiff_t>(aliases));
  }
  return joinWords(parts);
}

int semanticAffinityScore(const ConceptProfile& call, const ConceptProfile& person) {
  return coverage(call, person);
}

// Does the pairwise concept work once for a person. The result does not depend on a call, so it
// can be reused for each call scored, where the two-profile form repeats the work.
ConceptCover conceptCoverOf(const ConceptProfile& person) {
  ConceptCover out;
  // An empty person covers nothing; coverage() scores it 0, as zeros do.
  if (person.empty()) return out;
  for (std::size_t c = 0; c < kConceptCount; ++c) out.Best[c] = bestCover(c, person);
  return out;
}

int semanticAffinityScore(const ConceptProfile& call, const ConceptCover& person) {
  return semanticAffinityScore(callConceptsOf(call), person);
}

CallConcepts callConceptsOf(const ConceptProfile& call) {
  CallConcepts out;
  for (std::size_t c = 0; c < kConceptCount; ++c) {
    if (!(call[c] > 0)) continue;
    // Size grows on the next line, so index and weight go into the same slot. The 8-bit index
    // needs concept positions below 256.
    out.Index[out.Size] = static_cast<std::uint8_t>(c);
    out.Weight[out.Size++] = call[c];
    out.Total += call[c];
  }
  return out;
}

int semanticAffinityScore(const CallConcepts& call, const ConceptCover& person) {
  // The sums of coverage(), term by term in the same order.
  if (!(call.Total > 0)) return 0;
  double covered = 0;
  // Keep the order of the terms: floating-point sums depend on it, and a tiny difference near a
  // half could make this score differ from the two-profile form.
  for (std::size_t k = 0; k < call.Size; ++k)
    covered += person.Best[call.Index[k]] * call.Weight[k];
  return static_cast<int>(std::clamp(roundHalfAway(100 * covered / call.Total), 0.0, 100.0));
}

ConceptLabelSet coveredConceptLabelSet(const CallConcepts& call, const ConceptCover& person) {
  const ConceptTables& t = tables();
  ConceptLabelSet covered = 0;
  for (std::size_t k = 0; k < call.Size; ++k) {
    const std::size_t slot = t.labelSlot[call.Index[k]];
    // A person with one alias hit on a related concept reaches 0.7 × 0.72 = 0.504 and earns no
    // label; two hits reach 0.588 and do. The slot test leaves out concepts with an empty label.
    if (person.Best[call.Index[k]] >= kCoveredLabelMin && slot < kConceptCount) {
      covered |= ConceptLabelSet{1} << slot;
    }
  }
  return covered;
}

// The set must not be empty: countr_zero of 0 returns the width of the type, which is not the
// position of a label.
std::string_view firstConceptLabel(ConceptLabelSet labels) {
  return tables().labels[static_cast<std::size_t>(std::countr_zero(labels))];
}

std::vector<std::string_view> conceptLabels(ConceptLabelSet labels) {
  std::vector<std::string_view> out;
  if (labels == 0) return out;
  out.reserve(static_cast<std::size_t>(std::popcount(labels)));
  // Clearing the lowest set bit moves on to the next label, so labels come out in byte order. Bits
  // 2 and 4 set give slot 2, then slot 4.
  for (; labels != 0; labels &= labels - 1) out.push_back(firstConceptLabel(labels));
  return out;
}

std::vector<std::string_view> coveredConceptLabels(const CallConcepts& call,
                                                   const ConceptCover& person) {
  return conceptLabels(coveredConceptLabelSet(call, person));
}

SemanticAffinity semanticAffinity(const ConceptProfile& call, const ConceptProfile& person) {
  SemanticAffinity out;
  // The score has no threshold while labels need a cover of 0.55, so a positive score can come
  // with an empty label list.
  out.Score = semanticAffinityScore(call, person);
  for (std::string_view label : coveredConceptLabels(callConceptsOf(call), conceptCoverOf(person)))
    out.Labels.emplace_back(label);
  return out;
}

}  // namespace orvanta
