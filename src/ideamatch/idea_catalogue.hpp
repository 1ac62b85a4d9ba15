#pragma once

// What an idea match reads of the open opportunities that does not depend on
// the idea: each one's term counts, concept profile, sentences sorted into
// research dimensions and mechanism phrases, and the catalogue's document
// frequencies. Prepared once and reused by every request while the
// opportunities read the same; only the latest catalogue is kept, so a
// refresh frees the one before it once no request holds it.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "ideamatch/idea_mechanism.hpp"
#include "ideamatch/idea_sentences.hpp"
#include "matching/concepts.hpp"
#include "matching/text_model.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

struct ideaMatchPreparedOpportunity {
  TermMap TextCounts;   // of opportunityText
  TermMap TitleCounts;  // of the title twice and the directorate
  ConceptProfile Semantic;
  ideaMatchTextDimensions Dims;
  ideaMatchMechanismReading Mechanism;  // of the title and synopsis
};

struct ideaMatchPreparedCatalogue {
  std::vector<ideaMatchPreparedOpportunity> Opps;  // in the order of the open list
  std::unordered_map<std::string, double> DF;      // opportunities holding each term

  // The texts the preparation read, in the same order: a catalogue is reused
  // only for opportunities that read the same.
  struct Texts {
    std::string Title, Directorate, Synopsis;
  };
  std::vector<Texts> Read;
};

ideaMatchPreparedOpportunity ideaMatchPrepareOpportunity(const Opportunity& o);

// Called on the requesting thread with how many opportunities are prepared:
// with 0 first, then with every count up to all of them, in order; a failure
// (a cancel) stops the preparation with it.
using ideaMatchCatalogueStep = std::function<Status(std::size_t)>;

// The prepared catalogue of these open opportunities: the kept one when it
// was prepared from the same texts, else a new one, which is then kept. Safe
// to call from several requests at once.
Result<std::shared_ptr<const ideaMatchPreparedCatalogue>> ideaMatchCatalogueFor(
    const std::vector<Opportunity>& opps, const ideaMatchCatalogueStep& step);

}  // namespace orvanta
