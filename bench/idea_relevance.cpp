// How well the idea match ranks the opportunity that fits a research text, on
// real public data read in place from the relevance fixture folder
// (catalogue.json: open opportunities; queries-dev.json: funded awards, each
// labelled with the catalogue entries of the programme that funded it).
// Every award's text is run as an idea over the whole catalogue, idea-only
// and without award memory, as "/api/idea-match" runs it: deterministic, and
// through the built-in engine with two stand-in neural scores (a neutral 50
// for every opportunity, and a TF-IDF cosine over title + synopsis as a proxy
// for a good embedding).
//
// Printed: R@1, R@5, R@10, MRR and the median rank of the best labelled
// entry for the deterministic overallFit, both fused rankings, the proxy
// alone, each component and dimension alone, and a plain TF-IDF cosine and
// BM25; then the labels a user reads (the band of the labelled programme
// when it ranks first, the bands of the results ranked 50th or lower) with
// the explanations' figures (lead sentences of another band, strong results
// with weak-dimension concerns, training calls described as research calls,
// results above their mechanism's cap in either engine, centre, facility and fellowship calls
// described as research calls, cards naming a program-purpose issue, ideas whose own programme
// is capped by its mechanism, research calls held below 72 by the mechanism and capped cards whose
// reasons say they survived the program-purpose check); then whether every award's deterministic
// order is still the one pinned in idea_relevance_order.txt; then every call whose synopsis has 60
// words or more pasted as the idea (its title, a blank line and its synopsis, as a user pastes it
// into the page), whole, without its title, as its synopsis alone, without its synopsis's first
// sentence, without its last sentence and with its title's activity code out of brackets: how
// often it ranks first and is capped by its own mechanism, and how many results share the top fit
// or read 100, deterministic and through the built-in engine with the TF-IDF proxy and with 70 for
// every call standing in for the neural score. Then one idea
// over the catalogue is timed. Targets: overallFit R@10 >= 0.80, MRR >= 0.59; of the labelled
// programmes ranked first >= 70% "Possible fit" or better and >= 30% "Strong fit" or better; of the
// results ranked 50th or lower >= 95% "Exploratory"; the fused ranking never below overallFit with
// the neutral score and at least the better input with the proxy; a pasted call first in >= 99% of
// the calls, >= 98% without a first sentence, none capped by its own mechanism, nothing at 100 in
// the built-in engine unless both its inputs are; the first idea after a start (the catalogue
// prepared with it) under 1 s on two cores.
//
// The folder is ORVANTA_RELEVANCE_FIXTURES when set, else the one beside the
// clone; the program says so and ends when it is absent. ORVANTA_BENCH_THREADS
// sets how many ideas run at once for the table (default 3).
//
// Options before Google Benchmark's own:
//   --dump FILE   also writes every award's whole deterministic reply to FILE,
//                 one JSON line per award in fixture order with the time
//                 stamp blanked, so that a speed change can be checked to move
//                 no rank, score or text (compare two dumps byte for byte).
//   --write-order FILE  writes each award's order digest (the pinned form).
//   --pasted-only prints the pasted-call figures alone.
//   --no-pasted   skips the pasted-call figure (it takes longer than the
//                 table).
//   --time N      skips the table and the Google Benchmark run and times one
//                 idea (the first award, or --idea QID) N times, one after
//                 the other (each spread over the processors the program may
//                 use): each wall time, then the min and the median. The
//                 first run prepares the catalogue too: run with 1 in
//                 separate processes for the first match after a start.

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ids.hpp"
#include "idea_relevance_baselines.hpp"
#include "idea_relevance_reading.hpp"
#include "ideamatch/idea_mechanism.hpp"
#include "ideamatch/idea_pipeline.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "json/encode.hpp"
#include "matching/text_model.hpp"
#include "support/relevance_fixture.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using relevance::Baselines;

using Award = test_support::RelevanceAward;
using Fixture = test_support::RelevanceFixture;

ideaMatchRequest requestFor(const Award& a) {
  return {.Abstract = a.Text, .MaxResults = 1000, .UseAI = false};
}

// The built-in engine's request with one stand-in neural score per
// opportunity and no per-view signals.
ideaMatchRequest neuralRequestFor(const Award& a, std::map<std::string, std::int64_t> scores) {
  ideaMatchRequest req = requestFor(a);
  req.UseAI = true;
  req.AIEngine = "builtin";
  req.LocalAIScores = std::move(scores);
  return req;
}

std::map<std::string, std::int64_t> neutralScores(const State& s) {
  std::map<std::string, std::int64_t> out;
  for (const Opportunity& o : s.Opportunities) out[o.ID] = 50;
  return out;
}

// A stand-in for a good embedding: the TF-IDF cosine, as a 0..100 score.
std::map<std::string, std::int64_t> proxyScores(
    const std::vector<std::pair<std::string, double>>& cosines) {
  std::map<std::string, std::int64_t> out;
  for (const auto& [id, cos] : cosines) out[id] = similarityScore(cos);
  return out;
}

// ---- the rankings compared

using Score = std::function<double(const ideaMatchResult&)>;

const std::vector<std::pair<std::string, Score>>& views() {
  static const std::vector<std::pair<std::string, Score>> v = {
      {"semantic", [](const ideaMatchResult& r) { return r.Components.Semantic; }},
      {"lexical", [](const ideaMatchResult& r) { return r.Components.Lexical; }},
      {"titleDirectorate", [](const ideaMatchResult& r) { return r.Components.TitleDirectorate; }},
      {"keywordCoverage", [](const ideaMatchResult& r) { return r.Components.KeywordCoverage; }},
      {"problem", [](const ideaMatchResult& r) { return r.Dimensions.Problem; }},
      {"objectives", [](const ideaMatchResult& r) { return r.Dimensions.Objectives; }},
      {"methods", [](const ideaMatchResult& r) { return r.Dimensions.Methods; }},
      {"domain", [](const ideaMatchResult& r) { return r.Dimensions.Domain; }},
      {"outcomes", [](const ideaMatchResult& r) { return r.Dimensions.Outcomes; }},
      {"programIntent", [](const ideaMatchResult& r) { return r.Dimensions.ProgramIntent; }},
      {"mechanism", [](const ideaMatchResult& r) { return r.Dimensions.Mechanism; }},
      {"retrieval", [](const ideaMatchResult& r) { return r.Dimensions.Retrieval; }},
  };
  return v;
}

// The best rank of a labelled entry when the entries are ordered by one score
// alone; entries of equal score share the mean of their places.
double bestRankBy(const std::vector<std::pair<std::string, double>>& scored,
                  const std::set<std::string>& gold) {
  double best = static_cast<double>(scored.size()) + 1;
  for (const auto& [id, score] : scored) {
    if (!gold.contains(id)) continue;
    double above = 0, equal = 0;
    for (const auto& [other, s] : scored) {
      if (s > score) above += 1;
      if (s == score && other != id) equal += 1;
    }
    best = std::min(best, 1 + above + equal / 2);
  }
  return best;
}

// The place of the first labelled entry in a reply's order.
double bestRankIn(const ideaMatchResponse& reply, const std::set<std::string>& gold) {
  const auto& results = reply.Results;
  for (std::size_t i = 0; i < results.size(); ++i)
    if (gold.contains(results[i].OpportunityID)) return static_cast<double>(i + 1);
  return static_cast<double>(results.size()) + 1;
}

// ---- what a user reads: bench/idea_relevance_reading.hpp

// The calls the mechanism reads as research.
const std::set<std::string>& researchCallIDs(const State& s) {
  static const std::set<std::string> ids = [&s] {
    std::set<std::string> out;
    for (const Opportunity& o : s.Opportunities) {
      const ideaMatchMechanismReading r =
          ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(o));
      if (r.Family == ideaMatchMechanismFamily::Research) out.insert(o.ID);
    }
    return out;
  }();
  return ids;
}

using relevance::mechanismCap;
using relevance::printReading;
using relevance::Reading;
using relevance::readingOf;
using relevance::share;

// ---- the deterministic order, pinned

// The digest of a reply's order: every result's opportunity id, one a line.
std::string orderDigest(const ideaMatchResponse& reply) {
  std::string ids;
  for (const ideaMatchResult& r : reply.Results) ids += r.OpportunityID + "\n";
  return sha1Hex(ids);
}

std::map<std::string, std::string> readPinnedOrder(const fs::path& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    std::istringstream fields(line);
    std::string qid, digest;
    if (fields >> qid >> digest) out[qid] = digest;
  }
  return out;
}

// ---- the table

struct AwardFigures {
  std::map<std::string, double> Ranks;  // ranking name to the labelled entry's rank
  Reading Read;
  int FusedAboveCap = 0;  // results of the built-in engine's replies shown above their cap
  std::string OrderDigest;
  std::string Dump;
};

ideaMatchResponse replyFor(const Award& a, const State& s, const ideaMatchRequest& req) {
  Result<ideaMatchResponse> reply =
      buildIdeaMatchWithContextProgress(Context::background(), s, req, nullptr);
  if (!reply) {
    std::fprintf(stderr, "%s: %s\n", a.ID.c_str(), reply.error().text().c_str());
    std::exit(1);
  }
  return std::move(*reply);
}

// The reply as the dump keeps it: everything but the time it was made.
std::string dumpLine(ideaMatchResponse reply) {
  reply.GeneratedAt.clear();
  std::string line = json::encodeJSON(reply);
  line.push_back('\n');
  return line;
}

std::vector<std::pair<std::string, double>> scoresToRanks(
    const std::map<std::string, std::int64_t>& scores) {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& [id, score] : scores) out.emplace_back(id, static_cast<double>(score));
  return out;
}

int fusedAboveCap(const ideaMatchResponse& reply) {
  return static_cast<int>(
      std::count_if(reply.Results.begin(), reply.Results.end(),
                    [](const auto& r) { return r.OverallFit > mechanismCap(r); }));
}

AwardFigures figuresOf(const Award& a, const State& s, const Baselines& base, bool dump) {
  AwardFigures f;
  const ideaMatchResponse reply = replyFor(a, s, requestFor(a));
  if (dump) f.Dump = dumpLine(reply);
  f.OrderDigest = orderDigest(reply);
  f.Read = readingOf(reply, a.Gold, researchCallIDs(s));
  f.Ranks["overallFit"] = bestRankIn(reply, a.Gold);
  for (const auto& [name, score] : views()) {
    std::vector<std::pair<std::string, double>> scored;
    for (const auto& r : reply.Results) scored.emplace_back(r.OpportunityID, score(r));
    f.Ranks[name] = bestRankBy(scored, a.Gold);
  }
  const auto tfidf = base.tfidfScores(a.Text);
  const std::map<std::string, std::int64_t> proxy = proxyScores(tfidf);
  const ideaMatchResponse neutral = replyFor(a, s, neuralRequestFor(a, neutralScores(s)));
  const ideaMatchResponse fused = replyFor(a, s, neuralRequestFor(a, proxy));
  f.Ranks["fused (neutral 50)"] = bestRankIn(neutral, a.Gold);
  f.Ranks["fused (TF-IDF proxy)"] = bestRankIn(fused, a.Gold);
  f.FusedAboveCap = fusedAboveCap(neutral) + fusedAboveCap(fused);
  f.Ranks["proxy alone"] = bestRankBy(scoresToRanks(proxy), a.Gold);
  f.Ranks["tfidf (baseline)"] = bestRankBy(tfidf, a.Gold);
  f.Ranks["bm25 (baseline)"] = bestRankBy(base.bm25Scores(a.Text), a.Gold);
  return f;
}

std::vector<AwardFigures> figuresOfAll(const Fixture& f, const Baselines& base, unsigned threads,
                                       bool dump) {
  std::vector<AwardFigures> per(f.Awards.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < f.Awards.size(); i = next++)
        per[i] = figuresOf(f.Awards[i], f.Catalogue, base, dump);
    });
  }
  workers.clear();  // joins
  return per;
}

double median(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  const std::size_t n = xs.size();
  return n % 2 ? xs[n / 2] : (xs[n / 2 - 1] + xs[n / 2]) / 2;
}

void printRow(const std::string& view, const std::vector<double>& ranks) {
  auto recall = [&](double k) {
    return static_cast<double>(
               std::count_if(ranks.begin(), ranks.end(), [k](double r) { return r <= k; })) /
           static_cast<double>(ranks.size());
  };
  double mrr = 0;
  for (double r : ranks) mrr += 1 / r;
  mrr /= static_cast<double>(ranks.size());
  std::printf("%-22s %6.3f %6.3f %6.3f %6.3f %8.1f\n", view.c_str(), recall(1), recall(5),
              recall(10), mrr, median(ranks));
}

void printTable(const std::vector<AwardFigures>& per, std::size_t opportunities) {
  std::map<std::string, std::vector<double>> byView;
  for (const AwardFigures& f : per)
    for (const auto& [view, rank] : f.Ranks) byView[view].push_back(rank);
  std::printf("%zu awards over %zu open opportunities (best rank of a labelled entry)\n",
              per.size(), opportunities);
  std::printf("%-22s %6s %6s %6s %6s %8s\n", "ranking by", "R@1", "R@5", "R@10", "MRR", "median");
  for (const char* top :
       {"overallFit", "fused (neutral 50)", "fused (TF-IDF proxy)", "proxy alone"})
    printRow(top, byView.at(top));
  for (const auto& [name, score] : views()) printRow(name, byView.at(name));
  printRow("tfidf (baseline)", byView.at("tfidf (baseline)"));
  printRow("bm25 (baseline)", byView.at("bm25 (baseline)"));
}

void printOrderCheck(const Fixture& f, const std::vector<AwardFigures>& per) {
  const fs::path file = ORVANTA_RELEVANCE_ORDER;
  const std::map<std::string, std::string> pinned = readPinnedOrder(file);
  std::size_t same = 0;
  std::string moved;
  for (std::size_t i = 0; i < per.size(); ++i) {
    auto it = pinned.find(f.Awards[i].ID);
    if (it != pinned.end() && it->second == per[i].OrderDigest) {
      ++same;
    } else {
      moved += " " + f.Awards[i].ID;
    }
  }
  std::printf("\ndeterministic order as pinned in %s: %zu of %zu awards%s%s\n",
              file.filename().c_str(), same, per.size(),
              moved.empty() ? "" : "; moved:", moved.c_str());
}

bool writeOutputs(const Fixture& f, const std::vector<AwardFigures>& per, const std::string& dump,
                  const std::string& order) {
  if (!dump.empty()) {
    std::ofstream out(dump, std::ios::binary);
    for (const AwardFigures& a : per) out << a.Dump;
    if (!out) return false;
  }
  if (!order.empty()) {
    std::ofstream out(order, std::ios::binary);
    out << "# award id and the SHA-1 of its deterministic order (result ids, one a line)\n";
    for (std::size_t i = 0; i < per.size(); ++i)
      out << f.Awards[i].ID << ' ' << per[i].OrderDigest << '\n';
    if (!out) return false;
  }
  return true;
}

// ---- a call's own text pasted as the idea

constexpr std::int64_t kPastedMinWords = 60;

// How one way of pasting calls fared.
struct PastedVariant {
  int First = 0;
  int Capped = 0;      // the call read as a mechanism its own text does not suit
  int Refused = 0;     // too short without its first sentence
  int BehindTwin = 0;  // not first behind a call with the same synopsis
  std::vector<std::string> NotFirst;
  relevance::MechanismFaults Mechanism;

  void add(const PastedVariant& o) {
    First += o.First;
    Capped += o.Capped;
    Refused += o.Refused;
    BehindTwin += o.BehindTwin;
    NotFirst.insert(NotFirst.end(), o.NotFirst.begin(), o.NotFirst.end());
    Mechanism.add(o.Mechanism);
  }
};

// The results that share the top fit, and those that read 100.
struct TopFigures {
  int TiedTop = 0;  // replies with two or more results at the top fit
  int LargestTie = 0;
  int TwoAt100 = 0;    // replies with two or more results at 100
  int At100Alone = 0;  // results at 100 whose fit and neural score are not both 100

  void add(const TopFigures& o) {
    TiedTop += o.TiedTop;
    LargestTie = std::max(LargestTie, o.LargestTie);
    TwoAt100 += o.TwoAt100;
    At100Alone += o.At100Alone;
  }
};

struct PastedFigures {
  int Calls = 0;
  PastedVariant Whole, WithoutTitle, SynopsisAlone, WithoutFirstOfSynopsis, CodeOutOfBrackets,
      WithoutLast;
  int BracketedCodes = 0;  // calls whose title has an activity code in brackets
  TopFigures Deterministic;
  PastedVariant ProxyFused, UniformFused;  // the built-in engine, as pasted whole
  TopFigures ProxyTop, UniformTop;

  void add(const PastedFigures& o) {
    Calls += o.Calls;
    Whole.add(o.Whole);
    WithoutTitle.add(o.WithoutTitle);
    SynopsisAlone.add(o.SynopsisAlone);
    WithoutFirstOfSynopsis.add(o.WithoutFirstOfSynopsis);
    CodeOutOfBrackets.add(o.CodeOutOfBrackets);
    WithoutLast.add(o.WithoutLast);
    BracketedCodes += o.BracketedCodes;
    Deterministic.add(o.Deterministic);
    ProxyFused.add(o.ProxyFused);
    UniformFused.add(o.UniformFused);
    ProxyTop.add(o.ProxyTop);
    UniformTop.add(o.UniformTop);
  }
};

// Whether two calls share a synopsis: without its title, the text of one is
// the text of both.
bool sameSynopsis(const State& s, const std::string& id, const Opportunity& o) {
  for (const Opportunity& other : s.Opportunities)
    if (other.ID == id) return other.Synopsis == o.Synopsis;
  return false;
}

PastedVariant variantOf(const Result<ideaMatchResponse>& answer, const Opportunity& o,
                        const State& s) {
  PastedVariant v;
  if (!answer) {
    v.Refused = 1;
    return v;
  }
  const ideaMatchResponse& reply = *answer;
  v.Mechanism = relevance::mechanismFaultsOf(reply, researchCallIDs(s));
  const std::string& id = o.ID;
  const std::set<std::string> own = {id};
  const int rank = static_cast<int>(bestRankIn(reply, own));
  if (rank == 1) {
    v.First = 1;
  } else if (sameSynopsis(s, reply.Results.front().OpportunityID, o)) {
    v.BehindTwin = 1;
  } else {
    v.NotFirst.push_back(id + " (rank " + std::to_string(rank) + ")");
  }
  for (const ideaMatchResult& r : reply.Results)
    if (r.OpportunityID == id && r.Dimensions.Mechanism < 50) v.Capped = 1;
  return v;
}

TopFigures topOf(const ideaMatchResponse& reply) {
  TopFigures t;
  if (reply.Results.empty()) return t;
  const std::int64_t top = reply.Results.front().OverallFit;
  int tied = 0, at100 = 0;
  for (const ideaMatchResult& r : reply.Results) {
    if (r.OverallFit == top) ++tied;
    if (r.OverallFit < 100) continue;
    ++at100;
    if (r.CurrentSolicitationFit < 100 || (r.AIEmbeddingFit > 0 && r.AIEmbeddingFit < 100))
      ++t.At100Alone;
  }
  t.TiedTop = tied > 1 ? 1 : 0;
  t.LargestTie = tied;
  t.TwoAt100 = at100 > 1 ? 1 : 0;
  return t;
}

std::map<std::string, std::int64_t> uniformScores(const State& s, std::int64_t score) {
  std::map<std::string, std::int64_t> out;
  for (const Opportunity& o : s.Opportunities) out[o.ID] = score;
  return out;
}

// One call pasted whole, without its title, without its synopsis's first
// sentence, and whole through the built-in engine with a TF-IDF cosine and
// with 70 for every call standing in for the neural score.
PastedFigures pastedFiguresOf(const Opportunity& o, const State& s, const Baselines& base) {
  PastedFigures f;
  f.Calls = 1;
  // A call without its first sentence may be too short to match.
  const auto run = [&](std::string text, const std::function<ideaMatchRequest(const Award&)>& req) {
    const Award pasted{.ID = o.ID, .Program = "", .Text = std::move(text), .Gold = {o.ID}};
    return buildIdeaMatchWithContextProgress(Context::background(), s, req(pasted), nullptr);
  };
  const std::string whole = test_support::pastedCall(o);
  const Award pasted{.ID = o.ID, .Program = "", .Text = whole, .Gold = {o.ID}};
  const ideaMatchResponse reply = replyFor(pasted, s, requestFor(pasted));
  f.Whole = variantOf(reply, o, s);
  f.Deterministic = topOf(reply);
  f.WithoutTitle = variantOf(run(test_support::withoutFirstSentence(whole), requestFor), o, s);
  f.SynopsisAlone = variantOf(run(o.Synopsis, requestFor), o, s);
  f.WithoutFirstOfSynopsis = variantOf(
      run(o.Title + "\n\n" + test_support::withoutFirstSentence(o.Synopsis), requestFor), o, s);
  f.WithoutLast = variantOf(run(test_support::withoutLastSentence(whole), requestFor), o, s);
  if (const std::string title = test_support::codeOutOfBrackets(o.Title); title != o.Title) {
    f.BracketedCodes = 1;
    f.CodeOutOfBrackets = variantOf(run(title + "\n\n" + o.Synopsis, requestFor), o, s);
  }
  const auto proxy = proxyScores(base.tfidfScores(whole));
  const Result<ideaMatchResponse> proxied =
      run(whole, [&](const Award& a) { return neuralRequestFor(a, proxy); });
  f.ProxyFused = variantOf(proxied, o, s);
  if (proxied) f.ProxyTop = topOf(*proxied);
  const Result<ideaMatchResponse> uniform =
      run(whole, [&](const Award& a) { return neuralRequestFor(a, uniformScores(s, 70)); });
  f.UniformFused = variantOf(uniform, o, s);
  if (uniform) f.UniformTop = topOf(*uniform);
  return f;
}

PastedFigures pastedFiguresOfAll(const State& s, const Baselines& base, unsigned threads) {
  std::vector<const Opportunity*> calls;
  for (const Opportunity& o : s.Opportunities)
    if (ideaMatchWordCount(o.Synopsis) >= kPastedMinWords) calls.push_back(&o);
  std::vector<PastedFigures> per(calls.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < calls.size(); i = next++)
        per[i] = pastedFiguresOf(*calls[i], s, base);
    });
  }
  workers.clear();  // joins
  PastedFigures all;
  for (const PastedFigures& f : per) all.add(f);
  return all;
}

void printVariant(const char* name, const PastedVariant& v, int calls) {
  const int ran = calls - v.Refused;
  std::printf("  %s: ranked first %d of %d (%.1f%%), capped by their own mechanism %d", name,
              v.First, ran, 100 * share(v.First, ran), v.Capped);
  if (v.BehindTwin) std::printf("; %d second behind a call of the same synopsis", v.BehindTwin);
  std::printf(v.Refused ? "; %d too short to match\n" : "\n", v.Refused);
  std::printf("    %s\n", relevance::mechanismFaultsText(v.Mechanism).c_str());
  std::string list;
  for (std::size_t i = 0; i < v.NotFirst.size() && i < 20; ++i) list += " " + v.NotFirst[i];
  if (!list.empty())
    std::printf("    not first:%s%s\n", list.c_str(), v.NotFirst.size() > 20 ? " ..." : "");
}

void printTop(const char* name, const TopFigures& t, int calls) {
  std::printf(
      "  %s: replies with two or more results at the top fit %d of %d (largest tie %d), with two "
      "or more at 100 %d; results at 100 without both inputs at 100: %d\n",
      name, t.TiedTop, calls, t.LargestTie, t.TwoAt100, t.At100Alone);
}

void printPasted(const PastedFigures& f) {
  std::printf(
      "\na call's own title and synopsis pasted as the idea (%d calls of %lld words or more)\n",
      f.Calls, static_cast<long long>(kPastedMinWords));
  printVariant("whole", f.Whole, f.Calls);
  printVariant("without its title (its first sentence)", f.WithoutTitle, f.Calls);
  printVariant("its synopsis alone", f.SynopsisAlone, f.Calls);
  printVariant("without the first sentence of its synopsis", f.WithoutFirstOfSynopsis, f.Calls);
  printVariant("without its last sentence", f.WithoutLast, f.Calls);
  printVariant("its title's activity code out of brackets", f.CodeOutOfBrackets, f.BracketedCodes);
  printTop("deterministic", f.Deterministic, f.Calls);
  printVariant("built-in engine, TF-IDF proxy", f.ProxyFused, f.Calls);
  printTop("built-in engine, TF-IDF proxy", f.ProxyTop, f.Calls);
  printVariant("built-in engine, 70 for every call", f.UniformFused, f.Calls);
  printTop("built-in engine, 70 for every call", f.UniformTop, f.Calls);
}

const Fixture* gFixture = nullptr;

// One idea (the first award) over the whole catalogue.
void BM_IdeaOverCatalogue(benchmark::State& state) {
  const Award& a = gFixture->Awards.front();
  for (auto _ : state) {
    auto reply = buildIdeaMatchWithContextProgress(Context::background(), gFixture->Catalogue,
                                                   requestFor(a), nullptr);
    if (!reply) state.SkipWithError(reply.error().text().c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_IdeaOverCatalogue)->Unit(benchmark::kMillisecond);

unsigned threadCount() {
  if (const char* env = std::getenv("ORVANTA_BENCH_THREADS"); env && *env)
    return std::max(1, std::atoi(env));
  return 3;
}

struct Options {
  std::string DumpPath;
  std::string OrderPath;
  int TimeRuns = 0;  // 0: the table and Google Benchmark
  bool Pasted = true;
  bool PastedOnly = false;
  std::string TimedIdea;
};

// Takes this program's options out of argv, leaving Google Benchmark's.
Options takeOptions(int& argc, char** argv) {
  Options o;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--dump" && hasValue) {
      o.DumpPath = argv[++i];
    } else if (arg == "--write-order" && hasValue) {
      o.OrderPath = argv[++i];
    } else if (arg == "--no-pasted") {
      o.Pasted = false;
    } else if (arg == "--pasted-only") {
      o.PastedOnly = true;
    } else if (arg == "--time" && hasValue) {
      o.TimeRuns = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--idea" && hasValue) {
      o.TimedIdea = argv[++i];
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return o;
}

const Award* timedAward(const Fixture& f, const std::string& id) {
  if (id.empty()) return &f.Awards.front();
  for (const Award& a : f.Awards)
    if (a.ID == id) return &a;
  return nullptr;
}

// Wall times of one idea over the catalogue, run after run.
int timeOneIdea(const Fixture& f, const Options& o) {
  const Award* a = timedAward(f, o.TimedIdea);
  if (!a) {
    std::fprintf(stderr, "no award %s in the fixture\n", o.TimedIdea.c_str());
    return 1;
  }
  std::vector<double> seconds;
  for (int run = 0; run < o.TimeRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const ideaMatchResponse reply = replyFor(*a, f.Catalogue, requestFor(*a));
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(reply);
    std::printf("idea %s over %zu opportunities: run %d %.3f s\n", a->ID.c_str(),
                ideaMatchOpenOpportunities(f.Catalogue).size(), run + 1, seconds.back());
  }
  std::printf("min %.3f s, median %.3f s of %d runs\n",
              *std::min_element(seconds.begin(), seconds.end()), median(seconds), o.TimeRuns);
  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  using namespace orvanta;
  const Options options = takeOptions(argc, argv);
  const fs::path folder = test_support::relevanceFixtureFolder();
  std::optional<Fixture> loaded = test_support::loadRelevanceFixture(folder);
  if (!loaded) {
    std::printf("skipped: relevance fixture folder absent: %s\n", folder.string().c_str());
    return 0;
  }
  static const Fixture fixture = std::move(*loaded);
  gFixture = &fixture;
  test_support::pinClockBeforeDeadlines(fixture.Catalogue);
  if (options.TimeRuns > 0) return timeOneIdea(fixture, options);
  const Baselines base(fixture.Catalogue);
  if (options.PastedOnly) {
    printPasted(pastedFiguresOfAll(fixture.Catalogue, base, threadCount()));
    return 0;
  }
  const std::vector<AwardFigures> per =
      figuresOfAll(fixture, base, threadCount(), !options.DumpPath.empty());
  printTable(per, ideaMatchOpenOpportunities(fixture.Catalogue).size());
  Reading reading;
  for (const AwardFigures& f : per) reading.add(f.Read);
  printReading(reading, per.size());
  int fusedAbove = 0;
  for (const AwardFigures& f : per) fusedAbove += f.FusedAboveCap;
  std::printf("built-in engine results shown above their mechanism's cap (both stand-ins): %d\n",
              fusedAbove);
  printOrderCheck(fixture, per);
  if (options.Pasted) printPasted(pastedFiguresOfAll(fixture.Catalogue, base, threadCount()));
  std::fflush(stdout);
  if (!writeOutputs(fixture, per, options.DumpPath, options.OrderPath)) {
    std::fprintf(stderr, "cannot write the dump or the order file\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
