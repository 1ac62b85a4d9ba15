/*
 * Decides which opportunities and people can take part in an idea match, and measures how well an
 * idea's text fits the opportunities. Term counts per opportunity become document frequencies,
 * those become IDF weights, and the weights rank the idea's tokens. Keyword coverage and the
 * shared terms both read that ranked list, while a separate map of spellings turns its stems back
 * into the idea's own words. Nothing is kept between calls, so a caller passes the result of one
 * step on to the next. The whole-number scores go through one clamp to 0..100.
 */
#include "ideamatch/idea_retrieval.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/closed_record.hpp"
#include "core/text.hpp"
#include "expertise/coverage.hpp"
#include "expertise/profile_topics.hpp"
#include "matching/token_scanner.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {
namespace {

bool blank(std::string_view s) { return trimSpaceView(s).empty(); }

// A pair is two tokens joined by an underscore, the form ideaMatchTokenSpellings builds for its
// keys.
bool isPairToken(std::string_view t) { return t.find('_') != std::string_view::npos; }

// A token match without the marks the tokeniser trims from its ends.
std::string_view trimTokenEnds(std::string_view match) {
  constexpr std::string_view kTrimmed = "-/.#";
  const auto first = match.find_first_not_of(kTrimmed);
  // A match made only of marks has nothing to keep; substr would throw on npos.
  if (first == std::string_view::npos) return {};
  // The result still points into the caller's text, which onlyBlanksBetween needs. For "-soil."
  // the first kept position is 1 and the last is 4, so four characters remain: "soil".
  return match.substr(first, match.find_last_not_of(kTrimmed) - first + 1);
}

// The singular of a lower-cased English word, by its ending; only the
// variants of one idea's words are compared with it.
std::string singular(std::string_view w) {
  const auto drop = [w](std::size_t n) { return std::string(w.substr(0, w.size() - n)); };
  // "studies" becomes "study". The length test leaves "ties" to the last rule, which gives "tie".
  if (w.size() > 4 && w.ends_with("ies")) return drop(3) + "y";
  // These endings must be tried before the plain "s" below, which would turn "classes" into
  // "classe" instead of "class".
  for (std::string_view end : {"sses", "xes", "ches", "shes"})
    if (w.ends_with(end)) return drop(2);
  // The exceptions keep words whose "s" is no plural, such as "glass", "virus" and "analysis";
  // words of three letters or fewer, such as "gas", stay as they are.
  if (w.size() > 3 && w.ends_with('s') && !w.ends_with("ss") && !w.ends_with("us") &&
      !w.ends_with("is"))
    return drop(1);
  return std::string(w);
}

// Two words of one text are neighbours: only white space between them (a
// full stop or a comma ends the pair).
bool onlyBlanksBetween(std::string_view text, std::string_view first, std::string_view second) {
  // Both words must be views into text, with second after first, or these offsets mean nothing. A
  // copied string would break the pointer arithmetic.
  const std::size_t from = static_cast<std::size_t>(first.data() + first.size() - text.data());
  const std::size_t to = static_cast<std::size_t>(second.data() - text.data());
  return trimSpaceView(text.substr(from, to - from)).empty();
}

// A term that the IDF does not hold weighs 0, so it adds nothing to a weighted sum.
double idfOf(const TermMap& idf, const std::string& token) {
  auto it = idf.find(token);
  return it == idf.end() ? 0 : it->second;
}

double countOf(const TermMap& tf, const std::string& token) {
  auto it = tf.find(token);
  return it == tf.end() ? 0 : it->second;
}

// The pointer leads into rows and must not outlive them. It is null when no row has the id, and
// the first row wins when several share it.
template <class Row>
const Row* firstWithID(const List<Row>& rows, std::string_view id) {
  for (const Row& r : rows)
    if (r.ID == id) return &r;
  return nullptr;
}

// Adds the label of a known concept once; true when the list is full.
bool addConceptLabel(std::size_t position, std::vector<std::string>& out, std::size_t limit) {
  const SemanticConcept& c = semanticConcepts()[position];
  std::string label(c.Label);
  // A blank or repeated label adds nothing, but the size is still tested, so a list that is
  // already full is reported as full.
  if (!blank(label) && std::find(out.begin(), out.end(), label) == out.end()) out.push_back(label);
  return out.size() >= limit;
}

// Skips the concept itself, because ideaMatchConcepts handles a direct match in its first pass,
// and also skips concepts the opportunity does not have.
bool relatedToAnyOther(std::size_t position, const ConceptProfile& opp) {
  const std::string_view id = semanticConcepts()[position].ID;
  for (std::size_t j = 0; j < kConceptCount; ++j) {
    if (j == position || opp[j] <= 0) continue;
    if (semanticConceptRelated(id, semanticConcepts()[j].ID)) return true;
  }
  return false;
}

}  // namespace

std::int64_t ideaMatchClampScore(double x) {
  // NaN would pass through the clamp below, and converting it to an integer is undefined.
  if (std::isnan(x)) return 0;
  // The inner clamp bounds the value before the conversion, which is undefined for infinity or a
  // number too large for the type; the outer one sets the final range. So 67.5 gives 68, -3 gives
  // 0 and infinity gives 100.
  return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::round(std::clamp(x, -1e9, 1e9))),
                                  0, 100);
}

std::int64_t ideaMatchWordCount(std::string_view text) {
  const std::string collapsed = collapseSpace(text);
  // Without this test the sum below would report one word for an empty text.
  if (collapsed.empty()) return 0;
  return static_cast<std::int64_t>(std::count(collapsed.begin(), collapsed.end(), ' ')) + 1;
}

// Repeating the title gives its words more weight in the term counts: a word standing once in the
// title and once in the synopsis counts four times.
std::string opportunityText(const Opportunity& o) {
  return o.Title + " " + o.Title + " " + o.Title + " " + o.Synopsis + " " + o.Directorate;
}

// Needs both a recorded refresh and at least one opportunity that is not closed, so an empty
// catalogue is not ready even after a refresh.
bool ideaMatchOpportunityReady(const State& s) {
  if (blank(s.LastOpportunityRefresh)) return false;
  return std::any_of(s.Opportunities.begin(), s.Opportunities.end(),
                     [](const Opportunity& o) { return !opportunityIsClosedRecord(o); });
}

std::vector<Opportunity> ideaMatchOpenOpportunities(const State& s) {
  std::vector<Opportunity> open;
  for (const Opportunity& o : s.Opportunities)
    if (!opportunityIsClosedRecord(o)) open.push_back(o);
  return open;
}

std::pair<Faculty, bool> ideaMatchFindFaculty(const State& s, std::string_view id) {
  const std::string wanted = trimSpace(id);
  // A blank id finds nobody, even if a stored person has an empty ID.
  if (wanted.empty()) return {Faculty{}, false};
  // Only the wanted id is trimmed; the stored ID has to equal it exactly.
  for (Faculty& p : enabledFaculty(s))
    if (p.ID == wanted) return {std::move(p), true};
  return {Faculty{}, false};
}

bool ideaMatchFacultyValidated(const Faculty& p) {
  return providerMatchedFresh("OpenAlex", p) || providerMatchedFresh("Crossref", p);
}

// One kind of evidence is enough. Topics count only if scoringExpertiseTopics keeps at least one
// of them.
bool ideaMatchFacultyHasUsableEvidence(const Faculty& p) {
  const ExpertiseProfile& e = p.Expertise;
  return !e.Publications.empty() || !scoringExpertiseTopics(e.Topics).empty() ||
         !blank(e.Summary) || !blank(p.Research);
}

std::pair<std::string, std::string> ideaMatchDepartmentInstitution(const State& s,
                                                                   const Faculty& p) {
  const Department* dept = firstWithID(s.Departments, p.DepartmentID);
  std::string department = dept ? dept->Name : std::string();
  // The department's college comes first; the person's own is used only when the department is not
  // found or names no college.
  const std::string& collegeID = dept && !dept->CollegeID.empty() ? dept->CollegeID : p.CollegeID;
  const College* college = firstWithID(s.Colleges, collegeID);
  // A college that is not found ends the chain, and the institution's name stays empty while the
  // department's name is still returned.
  const Institution* inst = college ? firstWithID(s.Institutions, college->InstitutionID) : nullptr;
  return {std::move(department), inst ? inst->Name : std::string()};
}

TermMap ideaMatchIDF(const std::vector<Opportunity>& opps, std::string_view abstract) {
  std::vector<TermMap> counts;
  counts.reserve(opps.size());
  for (const Opportunity& o : opps) counts.push_back(tokenize(opportunityText(o)));
  return ideaMatchIDFOfCounts(counts, abstract);
}

TermMap ideaMatchIDFOfCounts(const std::vector<TermMap>& oppCounts, std::string_view abstract) {
  ideaMatchDocumentFrequencies df;
  for (const TermMap& counts : oppCounts) ideaMatchCountDocument(df, counts);
  return ideaMatchIDFOfDF(df, oppCounts.size(), abstract);
}

// Adds one for each term however often the opportunity uses it, since this counts documents and
// not uses. Call it once per opportunity, so that the frequencies agree with the number given to
// ideaMatchIDFOfDF.
void ideaMatchCountDocument(ideaMatchDocumentFrequencies& df, const TermMap& counts) {
  for (const auto& [t, count] : counts) df[t] += 1;
}

TermMap ideaMatchIDFOfDF(const ideaMatchDocumentFrequencies& df, std::size_t opportunities,
                         std::string_view abstract) {
  // The abstract counts as one more document.
  const double n = static_cast<double>(opportunities + 1);
  // The added ones prevent a division by zero and keep the weight of a term found in all documents
  // at 1. With 9 opportunities n is 10: a term in all 10 documents gets ln(11/11) + 1 = 1, a term
  // in one gets ln(11/2) + 1, about 2.70.
  auto idfOf = [n](double documents) { return std::log((n + 1) / (documents + 1)) + 1; };
  TermMap idf;
  const TermMap ideaCounts = tokenize(abstract);
  idf.reserve(df.size() + ideaCounts.size());
  for (const auto& [t, documents] : df) idf.emplace(t, idfOf(documents));
  // Terms of the abstract get one document more than df says, and this replaces the weight set
  // above. With n = 10, a term in 3 opportunities drops from about 2.01 to ln(11/5) + 1, about
  // 1.79. df itself is not changed, so a caller can use it again for another abstract.
  for (const auto& [t, count] : ideaCounts) {
    auto known = df.find(t);
    idf[t] = idfOf((known == df.end() ? 0 : known->second) + 1);
  }
  return idf;
}

std::int64_t ideaMatchSymmetricSemantic(const ConceptProfile& a, const ConceptProfile& b) {
  if (a.empty() || b.empty()) return 0;
  // Averaging both directions makes the result the same when a and b are swapped: 60 one way and
  // 71 the other give 65.5, rounded to 66.
  return ideaMatchClampScore((semanticAffinityScore(a, b) + semanticAffinityScore(b, a)) * 0.5);
}

std::vector<ideaWeightedToken> ideaMatchTopTokens(const TermMap& tf, const TermMap& idf,
                                                  std::size_t limit) {
  std::vector<ideaWeightedToken> out;
  for (const auto& [token, count] : tf) {
    if (token.size() < 4) continue;
    // The logarithm damps repetition: one use gives the factor 1, three uses about 2.10. The lower
    // limit of 1 keeps a smaller count from making the logarithm negative.
    double w = (1 + std::log(std::max(1.0, count))) * idfOf(idf, token);
    if (isPairToken(token)) w *= 1.22;
    out.push_back({token, w});
  }
  // The map's order is arbitrary: sorting by token first makes the order total.
  std::sort(out.begin(), out.end(), [](const ideaWeightedToken& a, const ideaWeightedToken& b) {
    if (a.Weight != b.Weight) return a.Weight > b.Weight;
    return a.Token < b.Token;
  });
  // The cut must follow the sort, or it would drop tokens in the map's arbitrary order.
  if (out.size() > limit) out.resize(limit);
  return out;
}

std::int64_t ideaMatchKeywordCoverage(const std::vector<ideaWeightedToken>& top,
                                      const TermMap& oppTF) {
  double total = 0, found = 0;
  for (const ideaWeightedToken& t : top) {
    total += t.Weight;
    if (countOf(oppTF, t.Token) > 0) found += t.Weight;
  }
  // Covers an empty list as well as one whose weights are all 0; the division would give NaN.
  if (total == 0) return 0;
  // With weights 3, 2 and 1, of which the first and last are found, this is 100 * 4 / 6, rounded
  // to 67.
  return ideaMatchClampScore(100 * found / total);
}

ideaMatchSpellings ideaMatchTokenSpellings(std::string_view text) {
  ideaMatchSpellings out;
  std::unordered_map<std::string, std::string> firstSpelling;  // by variant key
  // Returns the spelling stored first for the variant key: after "Soil", the word "soils" has the
  // same key "soil" and so also yields "Soil".
  const auto spelled = [&firstSpelling](std::string words) {
    return firstSpelling.try_emplace(ideaMatchVariantKey(words), words).first->second;
  };
  std::string previousToken;
  std::string_view previousWord;
  for (std::string_view match : matching_detail::scanTokenMatches(text)) {
    const std::vector<std::string> token = scoringUnigrams(match);
    if (token.size() != 1) {  // a stop word or too short: the words around it are not neighbours
      // Clearing the token is enough, because previousWord is read only when previousToken is not
      // empty.
      previousToken.clear();
      continue;
    }
    // The marks are trimmed before the neighbour test so that they fall into the gap between the
    // words: in "soil. Health" the gap holds a full stop, and no pair is made.
    const std::string_view word = trimTokenEnds(match);
    out.try_emplace(token.front(), spelled(std::string(word)));
    if (!previousToken.empty() && previousToken != token.front() &&
        onlyBlanksBetween(text, previousWord, word)) {
      // ideaMatchSharedTerms looks pairs up by this key, so it must have the same form as the pair
      // tokens in the term counts.
      out.try_emplace(previousToken + "_" + token.front(),
                      spelled(std::string(previousWord) + " " + std::string(word)));
    }
    previousToken = token.front();
    previousWord = word;
  }
  return out;
}

std::string ideaMatchVariantKey(std::string_view words) {
  std::string key;
  for (const std::string& word : splitWords(toLowerUnicode(words))) {
    if (!key.empty()) key += ' ';
    key += singular(word);
  }
  return key;
}

std::vector<std::string> ideaMatchSharedTerms(const std::vector<ideaWeightedToken>& top,
                                              const TermMap& oppTF,
                                              const ideaMatchSpellings& spellings,
                                              std::size_t limit) {
  std::vector<std::string> out;
  std::unordered_set<std::string> pairWords;  // variant keys of the words of the pairs taken
  // Pairs must be taken first, because the second pass skips single words that a chosen pair
  // already holds.
  for (bool pairs : {true, false}) {
    for (const ideaWeightedToken& t : top) {
      if (out.size() >= limit) return out;
      if (isPairToken(t.Token) != pairs || countOf(oppTF, t.Token) <= 0) continue;
      auto spelled = spellings.find(t.Token);
      if (spelled == spellings.end()) continue;
      // Comparing keys instead of spellings lets the pair "soil health" also rule out the single
      // word "Soils".
      const std::string key = ideaMatchVariantKey(spelled->second);
      if (!pairs && pairWords.contains(key)) continue;  // the pair names it already
      // Different tokens can share one spelling, so the tokens being distinct does not rule out
      // repeats here.
      if (std::find(out.begin(), out.end(), spelled->second) != out.end()) continue;
      out.push_back(spelled->second);
      if (pairs)
        for (const std::string& word : splitWords(key)) pairWords.insert(word);
    }
  }
  return out;
}

std::vector<std::string> ideaMatchConcepts(const ConceptProfile& idea, const ConceptProfile& opp,
                                           std::size_t limit) {
  std::vector<std::size_t> ids;
  // Both profiles are read at positions up to kConceptCount, so neither may be shorter.
  for (std::size_t c = 0; c < kConceptCount; ++c)
    if (idea[c] > 0) ids.push_back(c);
  // A stable sort leaves concepts of equal weight in the order of their positions, which keeps the
  // result repeatable.
  std::stable_sort(ids.begin(), ids.end(),
                   [&](std::size_t a, std::size_t b) { return idea[a] > idea[b]; });
  std::vector<std::string> out;
  // addConceptLabel tests the limit only after adding, so a limit of 0 has to be handled here.
  if (limit == 0) return out;
  for (std::size_t c : ids)
    if (opp[c] > 0 && addConceptLabel(c, out, limit)) return out;
  // Fills the remaining places with concepts that are only related to one of the opportunity's.
  // Those matched directly may come round again, but their labels are not added twice.
  for (std::size_t c : ids)
    if (relatedToAnyOther(c, opp) && addConceptLabel(c, out, limit)) return out;
  return out;
}

std::string ideaMatchDeadline(const Opportunity& o) {
  if (o.Rolling) return "Rolling";
  // The first date that is not blank wins, in this order; its text is passed on trimmed but not
  // parsed.
  for (const std::string* d : {&o.NextActionDate, &o.PreliminaryDeadline, &o.FullDeadline})
    if (!blank(*d)) return trimSpace(*d);
  return {};
}

// Scores of 70 and 40 give 56 + 8 = 64. The unrounded value still separates 70 and 41, at 64.2,
// which rounding would make equal.
double ideaMatchRetrievalBlend(std::int64_t lexical, std::int64_t titleDirectorate) {
  return 0.8 * static_cast<double>(lexical) + 0.2 * static_cast<double>(titleDirectorate);
}

std::int64_t ideaMatchRetrieval(std::int64_t lexical, std::int64_t titleDirectorate) {
  return ideaMatchClampScore(ideaMatchRetrievalBlend(lexical, titleDirectorate));
}

std::string ideaMatchDeepFitBand(std::int64_t score) {
  // The bands are tested from the top and each threshold belongs to its own band: 82 is excellent,
  // 81 is strong and 51 is exploratory.
  if (score >= kIdeaMatchExcellentFit) return "Excellent fit";
  if (score >= kIdeaMatchStrongFit) return "Strong fit";
  if (score >= kIdeaMatchPossibleFit) return "Possible fit";
  return "Exploratory";
}

}  // namespace orvanta
