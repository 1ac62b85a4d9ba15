/*
 * Cuts an idea's abstract and an opportunity's text into sentences, groups them by cue words into
 * dimensions such as problem and methods, and finds the best aligned pair of sentences between two
 * such groups. A pair's score combines word, concept and term overlap taken from features worked
 * out per sentence. The pair scorer keeps those features and the finished scores, so a sentence
 * standing in several dimensions is not analysed again. Its opportunity side is numbered afresh
 * for each opportunity, so nextOpportunity has to be called between two of them. A version without
 * caches runs the same search.
 */
#include "ideamatch/idea_sentences.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/text.hpp"
#include "ideamatch/idea_retrieval.hpp"

namespace orvanta {

// Cues are looked up as plain substrings of lower-cased text, so they must be lower case. A stem
// covers its whole family: "vulnerab" finds both "vulnerable" and "vulnerability".
const std::vector<std::string_view> ideaProblemCues = {
    "problem",   "challenge", "gap",         "risk",       "threat",   "vulnerab", "limitation",
    "barrier",   "lack",      "need",        "failure",    "attack",   "leak",     "harm",
    "uncertain", "difficult", "inefficient", "unreliable", "untrusted"};
const std::vector<std::string_view> ideaObjectiveCues = {
    "we will",  "we propose", "this project", "this work",   "aim",       "objective",
    "goal",     "investigat", "develop",      "design",      "create",    "build",
    "evaluate", "measure",    "quantif",      "characteriz", "determine", "understand",
    "test",     "establish",  "demonstrat",   "explore",     "study"};
// The lists are tested separately, so a sentence with "we will" and "using" belongs to both the
// objectives and the methods.
const std::vector<std::string_view> ideaMethodCues = {"method",
                                                      "approach",
                                                      "algorithm",
                                                      "framework",
                                                      "model",
                                                      "experiment",
                                                      "analysis",
                                                      "simulation",
                                                      "prototype",
                                                      "dataset",
                                                      "survey",
                                                      "interview",
                                                      "measurement",
                                                      "benchmark",
                                                      "instrument",
                                                      "architecture",
                                                      "pipeline",
                                                      "platform",
                                                      "using",
                                                      "machine learning",
                                                      "artificial intelligence",
                                                      "statistical",
                                                      "qualitative",
                                                      "quantitative"};
const std::vector<std::string_view> ideaOutcomeCues = {
    "outcome",    "impact",  "result",  "enable",    "improve",   "advance", "reduce",
    "increase",   "deliver", "produce", "translate", "benefit",   "support", "strengthen",
    "accelerate", "enhance", "provide", "lead to",   "contribute"};
// Read only for opportunities. A hit puts the sentence into the objectives as well as the intent,
// and "advance", which is also an outcome cue, puts it into the outcomes too.
const std::vector<std::string_view> opportunityIntentCues = {
    "supports",    "supporting",  "seeks",        "solicits",     "solicitation",  "purpose",
    "priority",    "priorities",  "focus",        "focused",      "encourages",    "invites",
    "funds",       "funding",     "program aims", "program goal", "projects that", "proposals that",
    "intended to", "designed to", "will support", "advance",      "address"};

namespace {

// Limits the work that follows, since the number of pairs to score is the product of the sentences
// on both sides.
constexpr std::size_t kMaxSentences = 28;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// One of these phrases is enough to keep a synopsis sentence out of the opportunity's dimensions,
// so a phrase that is also common in research text would remove useful sentences.
const std::vector<std::string_view> kAdministrativePhrases = {"eligible applicant",
                                                              "eligibility",
                                                              "application deadline",
                                                              "submission deadline",
                                                              "cost sharing",
                                                              "register in",
                                                              "sam.gov",
                                                              "grants.gov",
                                                              "letter of intent",
                                                              "contact information",
                                                              "award ceiling",
                                                              "award floor",
                                                              "anticipated award",
                                                              "application package"};

bool blank(std::string_view s) { return trimSpaceView(s).empty(); }

// A line break ends a sentence too, so headings and list items without a full stop do not run into
// the next line.
bool endsSentence(char32_t cp) { return cp == '\n' || cp == '!' || cp == '.' || cp == '?'; }

// Counts how many cues occur, not how often: a cue found twice adds one. The text must be
// lower-cased already, which lets a caller do that once and test several lists.
std::int64_t cueScoreLowered(std::string_view lower, std::span<const std::string_view> cues) {
  std::int64_t n = 0;
  for (std::string_view cue : cues)
    if (lower.find(cue) != std::string_view::npos) ++n;
  return n;
}

std::vector<std::string> joined(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
  std::vector<std::string> out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace

std::vector<std::string> ideaMatchSentenceSplit(std::string_view text) {
  std::string normalized(text);
  // With this a carriage return ends a sentence too. A CR LF pair then makes an empty piece, which
  // the minimum of four words drops.
  std::replace(normalized.begin(), normalized.end(), '\r', '\n');
  std::vector<std::string> kept;
  std::string current;
  auto close = [&] {
    std::string sentence = collapseSpace(current);
    current.clear();
    // Pieces of fewer than four words, such as short headings, are dropped. The count is taken
    // after the white space is collapsed.
    if (ideaMatchWordCount(sentence) >= 4) kept.push_back(std::move(sentence));
  };
  for (std::size_t pos = 0; pos < normalized.size();) {
    // Going character by character keeps the bytes of one character together. Invalid bytes are
    // copied but cannot end a sentence.
    Utf8Step step = decodeUTF8(normalized, pos);
    current.append(normalized, pos, step.length);
    pos += step.length;
    if (step.valid && endsSentence(step.cp)) close();
  }
  // Keeps the text after the last end mark, which no mark has closed.
  close();
  // If all pieces were too short, the whole text becomes one sentence: "Soil health. Water." stays
  // as it is. So text that is not blank yields at least one sentence.
  if (kept.empty() && !blank(normalized)) kept.push_back(collapseSpace(normalized));
  if (kept.size() > kMaxSentences) kept.resize(kMaxSentences);
  return kept;
}

std::int64_t ideaMatchCueScore(std::string_view text, std::span<const std::string_view> cues) {
  return cueScoreLowered(toLowerUnicode(text), cues);
}

std::vector<std::string> ideaMatchUniqueSentences(const std::vector<std::string>& xs,
                                                  std::size_t limit) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& x : xs) {
    std::string t = trimSpace(x);
    // Repeats are found regardless of case, and the first one stays in its own spelling.
    if (t.empty() || !seen.insert(toLowerUnicode(t)).second) continue;
    out.push_back(std::move(t));
    // A limit of 0 means no limit.
    if (limit > 0 && out.size() >= limit) break;
  }
  return out;
}

ideaMatchTextDimensions ideaMatchIdeaDimensions(std::string_view abstract) {
  ideaMatchTextDimensions d;
  d.All = ideaMatchSentenceSplit(abstract);
  for (std::size_t i = 0; i < d.All.size(); ++i) {
    const std::string& s = d.All[i];
    const std::string lower = toLowerUnicode(s);
    // The first sentence counts as the problem even without a cue, so Problem is empty only when
    // there are no sentences at all.
    if (i == 0 || cueScoreLowered(lower, ideaProblemCues) > 0) d.Problem.push_back(s);
    if (cueScoreLowered(lower, ideaObjectiveCues) > 0) d.Objectives.push_back(s);
    if (cueScoreLowered(lower, ideaMethodCues) > 0) d.Methods.push_back(s);
    if (cueScoreLowered(lower, ideaOutcomeCues) > 0) d.Outcomes.push_back(s);
  }
  // Without an objective cue, the sentences after the first stand in, as the first is already the
  // problem. A single sentence has to serve as both.
  if (d.Objectives.empty()) {
    d.Objectives =
        d.All.size() < 2 ? d.All : std::vector<std::string>(d.All.begin() + 1, d.All.end());
  }
  // The closing sentence stands in when no sentence has an outcome cue. Methods has no such
  // substitute and may stay empty.
  if (d.Outcomes.empty() && !d.All.empty()) d.Outcomes = {d.All.back()};
  // Must follow the substitutions above. Objectives come first, so the limit cuts problem
  // sentences before them: 5 objectives and 6 different problem sentences leave room for only 3 of
  // the latter.
  d.Intent = ideaMatchUniqueSentences(joined(d.Objectives, d.Problem), 8);
  return d;
}

bool ideaMatchAdministrativeSentence(std::string_view s) {
  return cueScoreLowered(toLowerUnicode(s), kAdministrativePhrases) > 0;
}

ideaMatchTextDimensions ideaMatchOpportunityDimensions(const Opportunity& o) {
  ideaMatchTextDimensions d;
  std::vector<std::string> sentences;
  // The title and the directorate go in directly, so neither the minimum of four words nor the
  // administrative filter can remove them.
  if (!blank(o.Title)) sentences.push_back(o.Title);
  for (std::string& s : ideaMatchSentenceSplit(o.Synopsis))
    if (!ideaMatchAdministrativeSentence(s)) sentences.push_back(std::move(s));
  if (!blank(o.Directorate)) sentences.push_back(o.Directorate);
  // The limit can cut the directorate, which stands last; it is added to Intent again below.
  d.All = ideaMatchUniqueSentences(sentences, 24);
  for (const std::string& s : d.All) {
    const std::string lower = toLowerUnicode(s);
    const bool intent = cueScoreLowered(lower, opportunityIntentCues) > 0;
    if (cueScoreLowered(lower, ideaProblemCues) > 0) d.Problem.push_back(s);
    if (intent || cueScoreLowered(lower, ideaObjectiveCues) > 0) d.Objectives.push_back(s);
    if (cueScoreLowered(lower, ideaMethodCues) > 0) d.Methods.push_back(s);
    if (cueScoreLowered(lower, ideaOutcomeCues) > 0) d.Outcomes.push_back(s);
    if (intent) d.Intent.push_back(s);
  }
  // Intent must be complete before the two substitutions at the end, which copy it.
  if (d.Intent.empty()) d.Intent = d.All;
  // The title can now stand twice in Intent. That does not change the best pair, because bestPair
  // replaces its choice only for a strictly higher score.
  if (!blank(o.Title)) d.Intent.insert(d.Intent.begin(), o.Title);
  if (!blank(o.Directorate)) d.Intent.push_back(o.Directorate);
  if (d.Problem.empty()) d.Problem = d.Intent;
  if (d.Objectives.empty()) d.Objectives = d.Intent;
  return d;
}

std::string ideaMatchExcerpt(std::string_view s, std::int64_t max) {
  std::string text = collapseSpace(s);
  // max counts bytes, not characters, and a value of 0 or less means no cut. The text here is
  // longer than max in the loop below, so reading position max is in range.
  if (max <= 0 || text.size() <= static_cast<std::size_t>(max)) return text;
  std::int64_t cut = -1;
  // Looks back over up to 30 positions for a blank, so that the excerpt ends on a whole word. For
  // max = 185 these are 185 down to 156.
  for (std::int64_t p = max; p >= max - 29 && p > 0; --p) {
    if (text[static_cast<std::size_t>(p)] == ' ') {
      cut = p;
      break;
    }
  }
  // No blank in that window means one very long word: the cut is then made at 155 for max = 185,
  // or at max itself when max is 30 or less. The ellipsis comes on top, so the result can be three
  // bytes longer than max.
  if (cut < 0) cut = max - 30 > 0 ? max - 30 : max;
  // A cut inside a character moves back to the last whole one.
  return trimSpace(cutToBytes(text, static_cast<std::size_t>(cut))) + std::string(kEllipsis);
}

bool ideaMatchSentenceFeatures::has(const std::string& token) const {
  // The binary search needs Terms sorted by Token, as ideaMatchSentenceFeaturesOf leaves them.
  auto it = std::lower_bound(Terms.begin(), Terms.end(), token,
                             [](const Term& t, const std::string& k) { return t.Token < k; });
  return it != Terms.end() && it->Token == token;
}

ideaMatchSentenceFeatures ideaMatchSentenceFeaturesOf(std::string_view sentence,
                                                      const TermMap& idf) {
  ideaMatchSentenceFeatures f;
  f.Blank = blank(sentence);
  // The other features stay at their initial values; ideaMatchSentencePairScore tests Blank before
  // it reads them.
  if (f.Blank) return f;
  const TermMap counts = tokenize(sentence);
  f.Vec = vectorizeTF(counts, idf);
  f.Sem = semanticProfile(sentence);
  for (const auto& [token, count] : counts) {
    const bool pair = token.find('_') != std::string::npos;
    auto it = idf.find(token);
    // The same damped weight as in ideaMatchTopTokens, though a pair is raised by 1.25 here. A
    // term missing from the IDF weighs 0.
    double w = (1 + std::log(std::max(1.0, count))) * (it == idf.end() ? 0 : it->second);
    if (pair) w *= 1.25;
    // The third value does not depend on the IDF, so a term of weight 0 still counts towards the
    // direct overlap, and a shared pair counts 1.7 times a shared word.
    f.Terms.push_back({token, w, pair ? 1.7 : 1.0});
  }
  // The binary search in has() needs this order. It also fixes the order of the sums below and in
  // the pair score, so rounding does not vary with the map's order.
  std::sort(f.Terms.begin(), f.Terms.end(),
            [](const auto& a, const auto& b) { return a.Token < b.Token; });
  for (const auto& t : f.Terms) {
    f.TotalWeight += t.Weight;
    f.TotalDirect += t.Direct;
  }
  return f;
}

std::size_t ideaMatchSentenceCache::indexOf(const std::string& sentence) {
  // The next free number is the current size, so it is the position at which the new features are
  // stored. A known sentence gets its old number back and nothing is computed.
  auto [it, fresh] = index_.try_emplace(sentence, features_.size());
  if (fresh) features_.push_back(ideaMatchSentenceFeaturesOf(sentence, idf_));
  return it->second;
}

std::int64_t ideaMatchSentencePairScore(const ideaMatchSentenceFeatures& a,
                                        const ideaMatchSentenceFeatures& b) {
  if (a.Blank || b.Blank) return 0;
  const double lex = similarityScore(cosine(a.Vec, b.Vec));
  const double sem = static_cast<double>(ideaMatchSymmetricSemantic(a.Sem, b.Sem));
  double shared = 0, sharedDirect = 0;
  for (const auto& t : a.Terms) {
    if (!b.has(t.Token)) continue;
    // The weights come from a alone, so coverage is the share of a's terms found in b, and
    // swapping the arguments can change the score. The pair searches pass the idea's sentence as
    // a.
    shared += t.Weight;
    sharedDirect += t.Direct;
  }
  const double coverage =
      a.TotalWeight > 0 ? static_cast<double>(ideaMatchClampScore(100 * shared / a.TotalWeight))
                        : 0;
  const double directBase = a.TotalDirect + b.TotalDirect;
  // Twice the shared amount over the sum of both sides, in percent. If a has three words and a
  // pair (4.7), b has five words (5) and two words are shared, this is 200 * 2 / 9.7, rounded to
  // 41.
  const double direct =
      directBase > 0 ? static_cast<double>(ideaMatchClampScore(200 * sharedDirect / directBase))
                     : 0;
  // The four parts weigh 1 in total, so the sum stays within 0..100. With lex 40, sem 60, direct
  // 50 and coverage 30 it is 12 + 24 + 10 + 3 = 49, which the curve raises to 75.
  return ideaMatchPairScoreCurve(
      ideaMatchClampScore(0.3 * lex + 0.4 * sem + 0.2 * direct + 0.1 * coverage));
}

// Raises low and middle scores and flattens the top without reversing their order: 0 stays 0, 20
// becomes 44, 35 becomes 63 and 100 becomes 94. A raw score within 0..100 therefore never gives
// more than 94.
std::int64_t ideaMatchPairScoreCurve(std::int64_t raw) {
  return ideaMatchClampScore(100 * (1 - std::exp(-static_cast<double>(raw) / 35)));
}

std::int64_t ideaMatchSentencePairScore(std::string_view a, std::string_view b,
                                        const TermMap& idf) {
  return ideaMatchSentencePairScore(ideaMatchSentenceFeaturesOf(a, idf),
                                    ideaMatchSentenceFeaturesOf(b, idf));
}

namespace {

// The first pair with the strictly highest score, idea sentences outside;
// score(i, o) takes the positions of the two sentences.
template <class Score>
ideaMatchEvidencePair bestPair(std::string_view label, const std::vector<std::string>& idea,
                               const std::vector<std::string>& opp, Score score) {
  ideaMatchEvidencePair best{.Dimension = std::string(label)};
  const std::string* bestIdea = nullptr;
  const std::string* bestOpp = nullptr;
  for (std::size_t i = 0; i < idea.size(); ++i) {
    for (std::size_t o = 0; o < opp.size(); ++o) {
      const std::int64_t s = score(i, o);
      // On a tie the earlier pair stays. A pair that does not exceed the starting Alignment is not
      // taken, so the result may hold the label but no excerpts.
      if (s <= best.Alignment) continue;
      best.Alignment = s;
      bestIdea = &idea[i];
      bestOpp = &opp[o];
    }
  }
  // Both pointers are set together, so testing one is enough. Excerpts are made only now, for the
  // winner, and not for each better pair on the way.
  if (bestIdea) {
    best.IdeaExcerpt = ideaMatchExcerpt(*bestIdea, 185);
    best.OpportunityText = ideaMatchExcerpt(*bestOpp, 210);
  }
  return best;
}

// The numbers stand in the order of the sentences, so position i means the same in both lists.
// Equal sentences get equal numbers.
std::vector<std::size_t> numbersOf(ideaMatchSentenceCache& cache,
                                   const std::vector<std::string>& sentences) {
  std::vector<std::size_t> out;
  out.reserve(sentences.size());
  for (const std::string& s : sentences) out.push_back(cache.indexOf(s));
  return out;
}

}  // namespace

// Both must be cleared together: the stored scores are keyed by the opportunity's sentence
// numbers, and an old score would be returned for a new sentence with the same number. The idea's
// cache stays, as its sentences do not change with the opportunity.
void ideaMatchPairScorer::nextOpportunity() {
  opportunity_.clear();
  scored_.clear();
}

std::int64_t ideaMatchPairScorer::score(std::size_t ideaSentence, std::size_t oppSentence) {
  // The idea's number fills the upper 32 bits and the opportunity's the lower, so distinct pairs
  // have distinct keys while both numbers stay below 2^32. Numbers 2 and 5 give 2 * 4294967296 +
  // 5.
  const std::uint64_t key = (static_cast<std::uint64_t>(ideaSentence) << 32) | oppSentence;
  // The 0 only holds the place until the score is filled in; fresh, not the value, tells whether
  // the pair is new, since a real score can be 0 too.
  auto [it, fresh] = scored_.try_emplace(key, 0);
  if (fresh) {
    it->second = ideaMatchSentencePairScore(idea_.features(ideaSentence),
                                            opportunity_.features(oppSentence));
  }
  return it->second;
}

ideaMatchEvidencePair ideaMatchPairScorer::best(std::string_view label,
                                                const std::vector<std::string>& idea,
                                                const std::vector<std::string>& opp) {
  // Both lists are numbered before any scoring, so the features are ready and score() needs only
  // numbers. A pair that occurs again under another label is found in scored_.
  const std::vector<std::size_t> ideaNumbers = numbersOf(idea_, idea);
  const std::vector<std::size_t> oppNumbers = numbersOf(opportunity_, opp);
  return bestPair(label, idea, opp, [&](std::size_t i, std::size_t o) {
    return score(ideaNumbers[i], oppNumbers[o]);
  });
}

ideaMatchEvidencePair ideaMatchBestEvidencePair(std::string_view label,
                                                const std::vector<std::string>& idea,
                                                const std::vector<std::string>& opp,
                                                const TermMap& idf) {
  // Works out the features of both sentences again for each pair: 5 idea and 10 opportunity
  // sentences mean 50 pairs and 100 analyses. For many labels or opportunities,
  // ideaMatchPairScorer avoids this repetition.
  return bestPair(label, idea, opp, [&](std::size_t i, std::size_t o) {
    return ideaMatchSentencePairScore(idea[i], opp[o], idf);
  });
}

}  // namespace orvanta
