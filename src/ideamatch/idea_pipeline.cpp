/*
 * Turns a pasted idea into a ranked reply over the open opportunities. The request is checked
 * first, then every opportunity passes through a cheap broad comparison, a deep analysis and an
 * engine step before one final sort picks what is shown. Stages hand on vectors with one entry per
 * opportunity, whose candidates point back into the opportunity list and the prepared catalogue,
 * so both live until the reply is built. Parallel stages run through one helper that reports
 * progress and turns a cancelled context into an error, and the reported percentage climbs from 3
 * to 99 across the stages.
 */
#include "ideamatch/idea_pipeline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <set>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "expertise/profile_topics.hpp"
#include "ideamatch/idea_abstract.hpp"
#include "ideamatch/idea_catalogue.hpp"
#include "ideamatch/idea_deep.hpp"
#include "ideamatch/idea_engines.hpp"
#include "matching/evidence_scorer.hpp"
#include "matching/item_pool.hpp"
#include "matching/matching_workers.hpp"
#include "roster/enabled_faculty.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kCancelled = "Idea Match cancelled";

// The error carries the Cancelled kind, so a caller can tell a cancelled run from a refusal
// without comparing texts.
Status checkContext(const Context& ctx) {
  if (ctx.err()) return fail(Error(std::string(kCancelled), ErrorKind::Cancelled));
  return {};
}

// Maps position i of n onto the part of the progress bar from base to base + span, dropping the
// fraction: percentOf(41, 43, 4, 8) is 41 + 21 = 62. An n of zero is taken as 1, so an empty list
// yields base instead of a division by zero.
std::int64_t percentOf(std::int64_t base, std::int64_t span, std::size_t i, std::size_t n) {
  return base + static_cast<std::int64_t>(span * static_cast<double>(i) /
                                          static_cast<double>(std::max<std::size_t>(n, 1)));
}

// Runs work(i) for every opportunity position below n on the matching
// workers, each writing only its own slot, so the order is the list's. The
// progress is reported on this thread at 0 and after every `every`
// opportunities; the workers stop taking work once the context ends.
Status onWorkers(const Context& ctx, std::size_t n, std::size_t every,
                 const std::function<void(std::size_t)>& work,
                 const std::function<void(std::size_t)>& report) {
  // A context that has already ended fails here, before any progress is reported or any worker
  // starts.
  if (Status ok = checkContext(ctx); !ok) return ok;
  report(0);
  // The step test leaves out done == n because each caller reports completion itself with its own
  // text. With n = 40 and every = 16 the reports come at 0, 16 and 32.
  runItemPool({.items = n,
               .workers = matchingWorkers(n),
               .work = work,
               .cancelled = [&ctx] { return ctx.err().has_value(); },
               .isStep = [every, n](std::size_t done) { return done % every == 0 && done < n; },
               .report = report});
  // Workers that stop early leave slots unfilled, so the context is asked once more. On failure
  // the caller must drop its output rather than read a partly filled list.
  return checkContext(ctx);
}

// Finds, checks and prepares the grounding person, with the reply's summary.
Result<ideaMatchGrounding> groundIn(const State& s, const ideaMatchRequest& req,
                                    ideaMatchProfileSummary& summary) {
  // The checks run from the most basic to the most specific: the person exists and is enabled, is
  // validated, has usable evidence. The error therefore names the first thing that is lacking.
  auto [person, found] = ideaMatchFindFaculty(s, req.FacultyID);
  if (!found)
    return fail("select an enabled faculty member before using research-profile grounding");
  if (!ideaMatchFacultyValidated(person)) {
    return fail(
        "the selected faculty member must be validated with OpenAlex or Crossref before "
        "research-profile grounding can be used");
  }
  if (!ideaMatchFacultyHasUsableEvidence(person)) {
    return fail(
        "the selected faculty member is validated but does not yet have usable research "
        "evidence; update scholarly evidence before using profile grounding");
  }
  ideaMatchGrounding g;
  // The scoring context is built over all enabled faculty, not just the chosen person, and the
  // award evidence is attached before the first score is taken from it. It stays in the grounding
  // for the later stages.
  g.Scoring = buildScoringContext(enabledFaculty(s));
  attachAwardEvidence(g.Scoring.get(), s.FundedProjects);
  // The idea is dressed as an opportunity so that the ordinary faculty scorer can tell how well
  // the person's evidence fits the idea itself, apart from any real call.
  const Opportunity idea{.Title = "Proposed research idea", .Synopsis = trimSpace(req.Abstract)};
  g.IdeaResearcherScore = scoreFacultyEvidence(*g.Scoring, person, idea).Score;
  auto [department, institution] = ideaMatchDepartmentInstitution(s, person);
  // The summary is filled from person while it is still whole; the move into the grounding has to
  // stay after it.
  summary = {.FacultyID = person.ID,
             .Name = person.Name,
             .Department = std::move(department),
             .Institution = std::move(institution),
             .EvidenceConfidence = person.Expertise.EvidenceConfidence,
             .PublicationCount = static_cast<std::int64_t>(person.Expertise.Publications.size()),
             .TopicCount =
                 static_cast<std::int64_t>(scoringExpertiseTopics(person.Expertise.Topics).size())};
  g.Person = std::move(person);
  return g;
}

// Everything of the idea the retrieval needs. The words are the idea's own:
// a concept's alias words added to both texts made every text that touches a
// broad concept ("training", "materials", "health") look alike, so the
// concepts enter through the semantic and domain scores alone.
struct IdeaVectors {
  TermMap TF;
  TermMap Vec;
};

// The raw counts are kept beside the weighted vector because the two serve different steps: the
// counts are used to choose the top tokens, the vector for the cosines.
IdeaVectors ideaVectors(const std::string& abstract, const TermMap& idf) {
  IdeaVectors v;
  v.TF = tokenize(abstract);
  v.Vec = vectorizeTF(v.TF, idf);
  return v;
}

// The idea-independent side of every opportunity, prepared when the
// catalogue was first seen and reused while it stays the same.
Result<std::shared_ptr<const ideaMatchPreparedCatalogue>> preparedCatalogue(
    const Context& ctx, const std::vector<Opportunity>& opps,
    const ideaMatchProgressFunc& progress) {
  const std::size_t n = opps.size();
  Result<std::shared_ptr<const ideaMatchPreparedCatalogue>> prepared =
      ideaMatchCatalogueFor(opps, [&](std::size_t i) -> Status {
        // Only positions 0, 32, 64 and so on look at the context and report. Looking at each
        // position would flood the callback. At i = 32 of n = 64 the bar stands at 8 + 4 = 12.
        if (i % 32 != 0) return {};
        if (Status ok = checkContext(ctx); !ok) return ok;
        ideaMatchReportProgress(progress, "Catalog retrieval",
                                fmt::format("Preparing retrieval evidence {} / {}", i, n), i, n,
                                percentOf(8, 8, i, n));
        return {};
      });
  if (!prepared) return prepared;
  // The callback sees positions below n only, so the end of the stage, 16, is reported here.
  ideaMatchReportProgress(
      progress, "Catalog retrieval",
      fmt::format("Retrieval evidence prepared for {} / {} opportunities", n, n), n, n, 16);
  return prepared;
}

// Scores one opportunity against the idea with word and concept measures alone. It writes nothing
// shared, which lets the workers call it at the same time.
ideaMatchPreCandidate compareBroadly(const Opportunity& o, const ideaMatchPreparedOpportunity& p,
                                     const ConceptProfile& ideaSem, const IdeaVectors& idea,
                                     const std::vector<ideaWeightedToken>& top,
                                     const TermMap& idf) {
  // The candidate keeps the addresses of the opportunity and its prepared entry, so neither
  // container may be resized or freed while candidates exist.
  ideaMatchPreCandidate c{.Opp = &o, .Prepared = &p, .Semantic = p.Semantic};
  // The prepared catalogue holds plain counts because the weights depend on the abstract too. The
  // weighted vectors have to be made anew for each idea.
  c.Vec = vectorizeTF(p.TextCounts, idf);
  const TermMap titleVec = vectorizeTF(p.TitleCounts, idf);
  c.SemanticScore = ideaMatchSymmetricSemantic(ideaSem, c.Semantic);
  c.Lexical = similarityScore(cosine(idea.Vec, c.Vec));
  c.Title = similarityScore(cosine(idea.Vec, titleVec));
  c.Coverage = ideaMatchKeywordCoverage(top, p.TextCounts);
  // Retrieval is built from the text and title similarities only. Coverage and the semantic score
  // travel beside it for later use.
  c.Retrieval = ideaMatchRetrieval(c.Lexical, c.Title);
  return c;
}

// Compares the idea with every opportunity in parallel, then orders the candidates by retrieval.
// None is dropped here: the order decides how they are handed on, not which ones are analysed.
Result<std::vector<ideaMatchPreCandidate>> broadComparison(
    const Context& ctx, const std::vector<Opportunity>& opps,
    const ideaMatchPreparedCatalogue& prepared, const ConceptProfile& ideaSem,
    const IdeaVectors& idea, const std::vector<ideaWeightedToken>& top, const TermMap& idf,
    const ideaMatchProgressFunc& progress) {
  const std::size_t n = opps.size();
  // The vector has its full size before the workers start. Growing it from several threads would
  // need a lock and could move entries that are being written.
  std::vector<ideaMatchPreCandidate> out(n);
  Status compared = onWorkers(
      ctx, n, 16,
      [&](std::size_t i) {
        out[i] = compareBroadly(opps[i], prepared.Opps[i], ideaSem, idea, top, idf);
      },
      [&](std::size_t i) {
        ideaMatchReportProgress(progress, "Catalog retrieval",
                                fmt::format("Comparing idea with opportunity {} / {}", i, n), i, n,
                                percentOf(17, 15, i, n));
      });
  if (!compared) return fail(compared.error());
  ideaMatchReportProgress(progress, "Catalog retrieval",
                          fmt::format("Broad retrieval complete for {} opportunities", n), n, n,
                          32);
  // The semantic score only settles equal retrieval, and the title equal semantic scores.
  // Candidates alike in all three keep the catalogue's order, so the result does not depend on
  // which worker finished first.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.Retrieval != b.Retrieval) return a.Retrieval > b.Retrieval;
    if (a.SemanticScore != b.SemanticScore) return a.SemanticScore > b.SemanticScore;
    return a.Opp->Title < b.Opp->Title;
  });
  return out;
}

// The precedent scores together with the outcome of the award search. Search keeps its default
// values when the request does not ask for NSF awards.
struct ProgramMemory {
  std::map<std::string, ideaMatchProgramMemoryScore> Scores;
  ideaMatchAwardMemoryFetchResult Search;
};

// Scores each opportunity's precedent from the stored funded projects, joined by fetched NSF
// awards when the request wants them. It returns no error: trouble with the search reaches the
// reply as a status and a warning, and the match goes on.
ProgramMemory programMemory(const Context& ctx, const State& s, const ideaMatchRequest& req,
                            const std::string& abstract, const std::vector<Opportunity>& opps,
                            const ideaMatchProgressFunc& progress) {
  const std::int64_t n = static_cast<std::int64_t>(opps.size());
  ideaMatchReportProgress(progress, "Program precedent",
                          "Checking same-program funded-project precedent", 0, n, 35);
  ProgramMemory m;
  // The projects are copied because the state is a read-only snapshot; fetched awards join the
  // copy for this request alone.
  std::vector<FundedProject> projects(s.FundedProjects.begin(), s.FundedProjects.end());
  if (req.UseNsfAwardMemory) {
    m.Search = ideaMatchFetchNSFAwardMemory(ctx, abstract);
    projects.insert(projects.end(), m.Search.Projects.begin(), m.Search.Projects.end());
  }
  m.Scores = ideaMatchProgramMemoryForOpportunities(abstract, opps, projects);
  ideaMatchReportProgress(progress, "Program precedent",
                          "Historical precedent mapped to the current opportunity catalog", n, n,
                          40);
  return m;
}

// Pair scorers lent to the workers of one request, one at a time each: a
// scorer keeps the idea's sentence features for every opportunity it scores,
// so a worker reuses one rather than reading the idea again.
class LentScorers {
 public:
  // Only a reference to the weights is kept, so they must outlive this object.
  explicit LentScorers(const TermMap& idf) : idf_(idf) {}
  // A new scorer is made only when none is free, so there are never more than were on loan at one
  // time. With four workers at most four are made, however many opportunities there are.
  std::unique_ptr<ideaMatchPairScorer> take() {
    std::lock_guard lock(mu_);
    if (free_.empty()) return std::make_unique<ideaMatchPairScorer>(idf_);
    std::unique_ptr<ideaMatchPairScorer> s = std::move(free_.back());
    free_.pop_back();
    return s;
  }
  // The caller gives up ownership here. A scorer that is not returned is destroyed with its
  // pointer, and a later take makes another in its place.
  void giveBack(std::unique_ptr<ideaMatchPairScorer> s) {
    std::lock_guard lock(mu_);
    free_.push_back(std::move(s));
  }

 private:
  const TermMap& idf_;
  std::mutex mu_;
  std::vector<std::unique_ptr<ideaMatchPairScorer>> free_;  // mu_
};

// Runs the full analysis on every candidate in parallel, and either fills a slot for each or
// fails. The output follows the order of pre.
Result<std::vector<ideaMatchDeepCandidate>> deepAnalysis(
    const Context& ctx, ideaMatchIdeaSide& idea, const std::vector<ideaMatchPreCandidate>& pre,
    const ideaMatchProgressFunc& progress) {
  const std::size_t n = pre.size();
  LentScorers scorers(idea.IDF);
  std::unique_ptr<ideaMatchPairScorer> first = scorers.take();
  // The peer dimensions are written into the idea before the workers start, because from then on
  // they all read it at once without a lock. This is why idea is not const here. The scorer used
  // is handed back so that a worker can take it over.
  idea.Peers = ideaMatchPeerDimensions(idea, pre, *first);
  scorers.giveBack(std::move(first));
  std::vector<ideaMatchDeepCandidate> out(n);
  Status analysed = onWorkers(
      ctx, n, 4,
      [&](std::size_t i) {
        // The scorer is on loan for one opportunity only, so no two threads use the same one at a
        // time.
        std::unique_ptr<ideaMatchPairScorer> sentences = scorers.take();
        out[i] = ideaMatchDeepAnalyze(idea, pre[i], *sentences);
        scorers.giveBack(std::move(sentences));
      },
      [&](std::size_t i) {
        ideaMatchReportProgress(
            progress, "Deep scientific analysis",
            fmt::format("Analyzing scientific fit, program intent, and mechanism {} / {}", i, n),
            i, n, percentOf(41, 43, i, n));
      });
  if (!analysed) return fail(analysed.error());
  ideaMatchReportProgress(
      progress, "Deep scientific analysis",
      fmt::format("Structured analysis complete for {} / {} opportunities", n, n), n, n, 84);
  return out;
}

// Orders by overall fit, then idea fit, fused fit, blended fit, confidence and title, each
// deciding only when all before it are equal. The comparisons are exact on purpose of the sort: a
// tolerance could make a equal b and b equal c but not a equal c, which std::stable_sort does not
// allow.
void rank(std::vector<ideaMatchDeepCandidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) {
    const ideaMatchResult& a = x.Result;
    const ideaMatchResult& b = y.Result;
    if (a.OverallFit != b.OverallFit) return a.OverallFit > b.OverallFit;
    if (a.IdeaFit != b.IdeaFit) return a.IdeaFit > b.IdeaFit;
    if (x.FusedFit != y.FusedFit) return x.FusedFit > y.FusedFit;
    if (x.BlendedFit != y.BlendedFit) return x.BlendedFit > y.BlendedFit;
    if (a.AnalysisConfidence != b.AnalysisConfidence)
      return a.AnalysisConfidence > b.AnalysisConfidence;
    return a.Title < b.Title;
  });
}

// How far the rest of the analysis must move a strong result's fit from
// what its retrieval alone reads before the ranking is said to rest on more
// than shared words: a third of a band.
constexpr std::int64_t kMovedBeyondRetrieval = 5;

// The bound itself counts as strong. The reply's count and the test below share this function, so
// they agree on which results are strong.
bool strongMatch(const ideaMatchDeepCandidate& c) {
  return c.Result.OverallFit >= kIdeaMatchStrongFit;
}

// Whether anything but retrieval (objectives, program intent, caps, precedent,
// a researcher, a neural score) moved a strong result's fit.
bool movedBeyondRetrieval(const std::vector<ideaMatchDeepCandidate>& ranked) {
  return std::any_of(ranked.begin(), ranked.end(), [](const ideaMatchDeepCandidate& c) {
    // The retrieval score is put through the calibration first, so that both numbers are on the
    // scale of a fit. A strong result whose retrieval alone reads 5 points higher or lower counts
    // as moved, a difference of 4 does not, and one such result is enough.
    const std::int64_t byRetrieval = ideaMatchCalibratedFit(c.Result.Dimensions.Retrieval);
    return strongMatch(c) && std::abs(c.Result.OverallFit - byRetrieval) >= kMovedBeyondRetrieval;
  });
}

// Three or more strong results get one of the two confident texts, one or two get the cautious
// one, and none gets the last. The flag matters only from three upward, where it decides whether
// the text may claim more than shared words.
std::string catalogAssessment(std::int64_t strong, bool movedBeyondRetrieval) {
  if (strong > 2 && movedBeyondRetrieval) {
    return fmt::format(
        "ORVANTA found {} strong or excellent matches. The ranking emphasizes research objectives "
        "and program intent, not keyword overlap alone.",
        strong);
  }
  if (strong > 2) {
    return fmt::format(
        "ORVANTA found {} strong or excellent matches, ranked mainly by the research language "
        "the idea shares with each solicitation; check each against the full solicitation.",
        strong);
  }
  if (strong >= 1) {
    return fmt::format(
        "ORVANTA found {} strong match(es). Other results are plausible or exploratory and should "
        "be checked against the full solicitation.",
        strong);
  }
  return "No strong match was found in the current open catalog. ORVANTA is still showing the "
         "ranked results so you can audit the full evidence trail rather than hiding exploratory "
         "options.";
}

// Built from the request's settings, not from what the engine reported; that is told by the
// reply's AI fields.
std::string methodText(const ideaMatchRequest& req, bool grounded) {
  std::string out =
      "Idea Match v7: exhaustive multi-view neural + structured scientific analysis of the current "
      "solicitation. Every open opportunity receives deterministic scientific/mechanism analysis; "
      "Program Memory is historical evidence and a recall route rather than proof of current fit.";
  const std::string engine = ideaMatchEngineName(req);
  // An engine that is neither of the two named kinds adds no sentence, and neither does a request
  // without AI.
  if (req.UseAI && engine == "openai") {
    out +=
        " OpenAI Enhanced is enabled: every open opportunity receives cloud semantic retrieval and "
        "a broad rescue pool receives structured scientific judging. Historical Program Memory "
        "adds no raw points to the AI score.";
  } else if (req.UseAI && ideaMatchBuiltinEngine(engine)) {
    out +=
        " Built-in Neural AI is enabled: a compact MiniLM neural model runs locally in the "
        "browser and supplies semantic similarity for the full open catalog; ORVANTA combines it "
        "with exhaustive current-solicitation, scientific-objective, program-intent, and "
        "mechanism checks. No AI API key is required and the pasted abstract is not sent to an "
        "AI provider.";
  }
  if (req.UseNsfAwardMemory) {
    out +=
        " NSF Program Memory is enabled: ORVANTA sends only a few locally extracted research "
        "terms to NSF's public Award Search, never the full pasted abstract, then re-ranks "
        "returned award abstracts locally and maps their program lineage to current NSF "
        "opportunities.";
  }
  // The shares are plain text and nothing here computes with them, so a change to the weighting
  // must be carried into this sentence by hand.
  if (grounded) {
    out +=
        " Grounded overall fit = 70% idea/program fit + 20% selected researcher-to-opportunity "
        "credibility + 10% idea-to-research-profile continuity; publication evidence is re-ranked "
        "specifically for the pasted idea and each opportunity.";
  }
  return out;
}

// Counts distinct awards over all candidates, not only those shown. An award cited for several
// opportunities counts once and one without an id is skipped: A1, A1, A2 and an empty id give 2.
std::int64_t awardMemoryUsed(const std::vector<ideaMatchDeepCandidate>& candidates) {
  std::set<std::string> ids;
  for (const auto& c : candidates)
    for (const auto& e : c.Result.ProgramMemoryEvidence)
      if (!e.AwardID.empty()) ids.insert(e.AwardID);
  return static_cast<std::int64_t>(ids.size());
}

void copyAIStatus(const ideaMatchAIStatus& ai, ideaMatchResponse& r) {
  r.AIAssisted = ai.Assisted;
  r.AIEngine = ai.Engine;
  r.AIModel = ai.Model;
  r.AIEmbeddingModel = ai.EmbeddingModel;
  r.AIEmbedded = ai.Embedded;
  r.AIJudged = ai.Judged;
  r.AICandidatePool = ai.CandidatePool;
  r.AIWarning = ai.Warning;
}

}  // namespace

void ideaMatchReportProgress(const ideaMatchProgressFunc& progress, std::string_view stage,
                             std::string_view detail, std::int64_t completed, std::int64_t total,
                             std::int64_t percent) {
  if (!progress) return;
  // The cap of 99 means that no report made through here can announce completion; the returned
  // reply does that.
  progress(stage, detail, completed, total, std::clamp<std::int64_t>(percent, 0, 99));
}

// Zero and negative requests mean the default of 12, while small and large ones are pulled into
// range: 3 becomes 5 and 5000 becomes 1000. The reply can still hold fewer when the catalogue is
// shorter.
std::int64_t ideaMatchEffectiveResultCount(std::int64_t requested) {
  if (requested <= 0) return 12;
  return std::clamp<std::int64_t>(requested, 5, 1000);
}

Result<ideaMatchResponse> buildIdeaMatchWithContextProgress(const Context& ctx, const State& s,
                                                            const ideaMatchRequest& req,
                                                            const ideaMatchProgressFunc& progress) {
  const std::string abstract = trimSpace(req.Abstract);
  // The refusals that need only the abstract or the state come first, before any costly work.
  if (auto refusal = ideaMatchAbstractLimitRefusal(abstract)) return fail(std::move(*refusal));
  if (!ideaMatchOpportunityReady(s)) {
    return fail(
        "Idea Match requires a completed Refresh Opportunities run with at least one open "
        "opportunity");
  }
  // This list must stay unchanged to the end of the function, since the candidates hold addresses
  // of its entries.
  const std::vector<Opportunity> opps = ideaMatchOpenOpportunities(s);
  const std::size_t n = opps.size();
  ideaMatchReportProgress(progress, "Starting",
                          fmt::format("Preparing structured analysis for {} open opportunities", n),
                          0, n, 3);
  const std::int64_t resultCount = ideaMatchEffectiveResultCount(req.MaxResults);

  ideaMatchResponse response;
  std::optional<ideaMatchGrounding> grounding;
  if (req.UseResearchProfile) {
    ideaMatchProfileSummary summary;
    Result<ideaMatchGrounding> g = groundIn(s, req, summary);
    if (!g) return fail(g.error());
    grounding = std::move(*g);
    response.Profile = std::move(summary);
  }

  // Grounding does not look at the context itself, so a cancellation during it is noticed here.
  if (Status ok = checkContext(ctx); !ok) return fail(ok.error());
  ideaMatchReportProgress(progress, "Preparing evidence",
                          "Building scientific, lexical, and program-intent evidence", 0, n, 7);
  Result<std::shared_ptr<const ideaMatchPreparedCatalogue>> prepared =
      preparedCatalogue(ctx, opps, progress);
  if (!prepared) return fail(prepared.error());
  // A reference into the catalogue that the shared pointer above keeps alive; that pointer must
  // not be reset while candidates exist.
  const ideaMatchPreparedCatalogue& catalogue = **prepared;
  // Whether the abstract can be read is judged against the catalogue's document frequencies, so
  // this refusal cannot move up to the others.
  if (auto refusal = ideaMatchUnreadableRefusal(abstract, catalogue.DF))
    return fail(std::move(*refusal));
  const TermMap idf = ideaMatchIDFOfDF(catalogue.DF, n, abstract);
  // The person's publications are prepared only now because they need the weights, which did not
  // exist when the grounding was made.
  if (grounding)
    grounding->Publications = ideaMatchPrepareProfileEvidence(grounding->Person, abstract, idf);

  ideaMatchIdeaSide idea{.Abstract = abstract, .IDF = idf, .Sem = semanticProfile(abstract)};
  const IdeaVectors vectors = ideaVectors(abstract, idf);
  idea.Top = ideaMatchTopTokens(vectors.TF, idf, 22);
  idea.Spellings = ideaMatchTokenSpellings(abstract);
  idea.Dims = ideaMatchIdeaDimensions(abstract);
  idea.Mechanism = ideaMatchReadMechanism(abstract);
  // Points into the local optional, which must not be reassigned from here on. A null pointer
  // marks an idea without a researcher.
  idea.Grounding = grounding ? &*grounding : nullptr;
  idea.UseAI = req.UseAI;

  Result<std::vector<ideaMatchPreCandidate>> pre =
      broadComparison(ctx, opps, catalogue, idea.Sem, vectors, idea.Top, idf, progress);
  if (!pre) return fail(pre.error());

  const ProgramMemory memory = programMemory(ctx, s, req, abstract, opps, progress);
  // The deep analysis reads the precedent through this pointer, so it is set before that stage,
  // and memory stays alive beside idea.
  idea.Memory = &memory.Scores;
  Result<std::vector<ideaMatchDeepCandidate>> deep = deepAnalysis(ctx, idea, *pre, progress);
  if (!deep) return fail(deep.error());

  ideaMatchReportProgress(progress, "Neural fusion",
                          "Fusing local neural signals with structured funding evidence", n, n, 86);
  // A named empty person stands in when there is no grounding. Both arms of the choice below are
  // then lvalues, so choosing between them copies nobody.
  const Faculty noOne;
  const ideaMatchEngineInput engineInput{abstract, s, grounding ? grounding->Person : noOne, *deep,
                                         opps};
  Result<ideaMatchAIStatus> ai = ideaMatchDispatchEngine(ctx, req, engineInput);
  if (!ai) return fail(ai.error());
  ideaMatchReportProgress(progress, "Neural fusion",
                          "Neural and structured evidence fused; ordering the full catalog", n, n,
                          94);

  // The sort waits until the engine has run, so that it orders by the final fits.
  rank(*deep);
  // Both counts cover the whole catalogue and are taken before the loop below moves results out,
  // since a moved-from result may have lost its evidence list.
  response.StrongMatches = std::count_if(deep->begin(), deep->end(), strongMatch);
  response.AwardMemoryUsed = awardMemoryUsed(*deep);
  const std::size_t shown =
      std::min<std::size_t>(deep->size(), static_cast<std::size_t>(resultCount));
  response.Results.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) response.Results.push_back(std::move((*deep)[i].Result));

  response.Mode = grounding ? "researcher-grounded" : "idea-only";
  response.AbstractWords = ideaMatchWordCount(abstract);
  response.OpenOpportunities = static_cast<std::int64_t>(n);
  // Equal to the number of open opportunities because the deep analysis fails unless every one was
  // analysed.
  response.DeepAnalyzed = static_cast<std::int64_t>(n);
  response.CatalogAssessment =
      catalogAssessment(response.StrongMatches, movedBeyondRetrieval(*deep));
  response.AwardMemorySearched = memory.Search.Searched;
  response.AwardMemoryStatus = memory.Search.Status;
  response.AwardMemoryWarning = memory.Search.Warning;
  copyAIStatus(*ai, response);
  response.Method = methodText(req, grounding.has_value());
  response.GeneratedAt = nowISO();
  ideaMatchReportProgress(progress, "Finalizing ranking",
                          fmt::format("Final ranked catalog ready · {} opportunities", shown),
                          shown, shown, 99);
  return response;
}

}  // namespace orvanta
