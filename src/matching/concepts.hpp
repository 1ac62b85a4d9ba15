#pragma once

// The concept layer of matching: a hand-made vocabulary of research concepts
// with alias phrases, related concepts and groups, so that a call and a person
// meet on "cyber-physical systems" and "autonomous driving" even when they
// share few words. Every function is pure over tables built once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "refresh/opportunity_records.hpp"

namespace orvanta {

struct SemanticConcept {
  std::string_view ID;
  std::string_view Label;
  std::string_view Group;
  std::vector<std::string_view> Aliases;  // lower-case phrases
  std::vector<std::string_view> Related;  // concept ids; unknown ids relate to nothing
};

inline constexpr std::size_t kConceptCount = 30;

// The concepts in table order, the order in which profiles are built.
const std::vector<SemanticConcept>& semanticConcepts();
// The concept of an id; nullptr for an id outside the table.
const SemanticConcept* conceptByID(std::string_view id);
// The table position of an id; kConceptCount for an id outside the table.
std::size_t conceptIndex(std::string_view id);

// Concept weights (0 to 1) by table position; 0 means the concept is absent.
struct ConceptProfile {
  std::array<double, kConceptCount> Weight{};

  bool empty() const;
  double operator[](std::size_t i) const { return Weight[i]; }
  double& operator[](std::size_t i) { return Weight[i]; }
  // The weight of a concept id; 0 for an absent or unknown one.
  double weightOf(std::string_view id) const;
  bool operator==(const ConceptProfile&) const = default;
};

// A profile from (id, weight) pairs; ids outside the table are left out.
ConceptProfile conceptProfileOf(std::initializer_list<std::pair<std::string_view, double>> weights);

// The aliases of a concept normalised as texts are, in table order.
const std::vector<std::string>& normalizedSemanticAliases(std::size_t conceptPosition);

// "-", "/", "_", ".", ",", "(", ")", ":", ";" become blanks and "&" " and ";
// lower-cased; the words joined by single blanks with one blank at each end.
std::string normSemanticText(std::string_view text);

// Per concept: 0.72 for one alias found as whole words, 0.12 more per further
// alias, at most 1.
ConceptProfile semanticProfile(std::string_view text);

// Title concepts weigh most, then the directorate's, then the synopsis's,
// scaled down more when unrelated to what title and directorate named.
ConceptProfile opportunitySemanticProfile(const Opportunity& opportunity);

// Equal ids, or table concepts where one lists the other or both share a group.
bool semanticConceptRelated(std::string_view a, std::string_view b);

// The labels and first four aliases of the strongest concepts (at most six of
// weight 0.45 or more, ties in table order), for adding to a call's words.
std::string semanticExpansionText(const ConceptProfile& profile);

// How well a person's concepts cover a call's, 0..100.
int semanticAffinityScore(const ConceptProfile& call, const ConceptProfile& person);

// How well a person's concepts cover each concept of the table: its own
// weight, else its best related or same-group link. It depends on the person
// only, so a scorer computes it once per profile instead of once per pair.
struct ConceptCover {
  std::array<double, kConceptCount> Best{};
};
ConceptCover conceptCoverOf(const ConceptProfile& person);
// semanticAffinityScore of the call and the person the cover was made of.
int semanticAffinityScore(const ConceptProfile& call, const ConceptCover& person);

// The concepts a call holds, in table order, with the sum of their weights:
// a call names few of the table's concepts, so a pair visits only those.
struct CallConcepts {
  std::array<std::uint8_t, kConceptCount> Index{};
  std::array<double, kConceptCount> Weight{};
  std::size_t Size = 0;
  double Total = 0;
};
CallConcepts callConceptsOf(const ConceptProfile& call);
// semanticAffinityScore of the call the list was made of and the person.
int semanticAffinityScore(const CallConcepts& call, const ConceptCover& person);

// A set of the table's labels, a bit for each distinct label in byte order:
// a scorer merges the label lists of several pairings without building any.
using ConceptLabelSet = std::uint32_t;
static_assert(kConceptCount <= 32, "a label set has a bit per label");
// Labels of the call concepts the person covers with 0.55 or more.
ConceptLabelSet coveredConceptLabelSet(const CallConcepts& call, const ConceptCover& person);
// The labels of a set, sorted.
std::vector<std::string_view> conceptLabels(ConceptLabelSet labels);
// The label of a set's lowest bit, the first of its labels in byte order.
std::string_view firstConceptLabel(ConceptLabelSet labels);

// Labels of the call concepts the person covers with 0.55 or more, sorted,
// each once.
std::vector<std::string_view> coveredConceptLabels(const CallConcepts& call,
                                                   const ConceptCover& person);

struct SemanticAffinity {
  int Score = 0;
  std::vector<std::string> Labels;  // coveredConceptLabels
};
SemanticAffinity semanticAffinity(const ConceptProfile& call, const ConceptProfile& person);

}  // namespace orvanta
