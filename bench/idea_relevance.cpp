// How well the deterministic idea match ranks the opportunity that fits a
// research text, on real public data read in place from the relevance fixture
// folder (catalogue.json: open opportunities; queries-dev.json: funded awards,
// each labelled with the catalogue entries of the programme that funded it).
// Every award's text is run as an idea over the whole catalogue, idea-only and
// without AI or award memory, as "/api/idea-match" runs it. Printed: R@1, R@5,
// R@10, MRR and the median rank of the best labelled entry for overallFit, for
// each component and dimension alone, and for a plain TF-IDF cosine and BM25
// over title + synopsis. Then one idea over the catalogue is timed.
// Target: overallFit R@10 >= 0.80, MRR >= 0.52, median rank <= 3; one idea
// under 1 s on one core.
//
// The folder is ORVANTA_RELEVANCE_FIXTURES when set, else the one beside the
// clone; the program says so and ends when it is absent. ORVANTA_BENCH_THREADS
// sets how many ideas run at once for the table (default 3).
//
// Options before Google Benchmark's own:
//   --dump FILE  also writes every award's whole reply to FILE, one JSON line
//                per award in fixture order with the time stamp blanked, so
//                that a speed change can be checked to move no rank, score or
//                text (compare two dumps byte for byte).
//   --time N     skips the table and the Google Benchmark run and times one
//                idea (the first award, or --idea QID) N times on this thread:
//                each wall time, then the min and the median.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "ideamatch/idea_pipeline.hpp"
#include "json/encode.hpp"
#include "ideamatch/idea_retrieval.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

struct Award {
  std::string ID, Text;
  std::set<std::string> Gold;
};

struct Fixture {
  State Catalogue;
  std::vector<Award> Awards;
};

fs::path fixtureFolder() {
  if (const char* env = std::getenv("ORVANTA_RELEVANCE_FIXTURES"); env && *env) return env;
  return ORVANTA_RELEVANCE_FIXTURES;
}

std::string text(simdjson::dom::element e, const char* key) {
  std::string_view v;
  return e[key].get(v) ? std::string() : std::string(v);
}

bool flag(simdjson::dom::element e, const char* key) {
  bool v = false;
  return e[key].get(v) ? false : v;
}

// An open opportunity as the refresh would keep it: the synopsis as the
// description, the deadline unless rolling, one source reference.
Opportunity opportunityOf(simdjson::dom::element e) {
  Opportunity o{.ID = text(e, "id"),
                .Title = text(e, "title"),
                .Sponsor = text(e, "sponsor"),
                .Agency = text(e, "agency"),
                .OpportunityType = text(e, "type"),
                .Number = text(e, "number"),
                .Status = "Posted",
                .URL = text(e, "url"),
                .Synopsis = text(e, "synopsis"),
                .PostedDate = text(e, "posted"),
                .Rolling = flag(e, "rolling")};
  if (!o.Rolling) o.FullDeadline = text(e, "deadline");
  o.SourceRefs.push_back({.Source = text(e, "source"), .URL = o.URL, .ExternalID = o.Number});
  return o;
}

Fixture loadFixture(const fs::path& folder) {
  simdjson::dom::parser parser;
  Fixture f;
  f.Catalogue.LastOpportunityRefresh = "2026-12-01T08:00:00-06:00";
  for (simdjson::dom::element e : parser.load((folder / "catalogue.json").string()).get_array())
    f.Catalogue.Opportunities.push_back(opportunityOf(e));
  for (simdjson::dom::element e : parser.load((folder / "queries-dev.json").string()).get_array()) {
    Award a{.ID = text(e, "qid"), .Text = text(e, "text"), .Gold = {}};
    for (simdjson::dom::element g : e["gold"].get_array())
      a.Gold.insert(std::string(g.get_string().value()));
    f.Awards.push_back(std::move(a));
  }
  return f;
}

// The catalogue's deadlines are in the future of the day it was taken: the
// clock stays on the day before the earliest one so that every entry is open.
void pinClockBeforeDeadlines(const State& s) {
  std::optional<CivilDate> earliest;
  for (const Opportunity& o : s.Opportunities) {
    auto d = parseCivilDate(o.FullDeadline);
    if (d && (!earliest || *d < *earliest)) earliest = d;
  }
  if (earliest) clock::setFixed(localMidnight(*earliest) - std::chrono::hours(12));
}

ideaMatchRequest requestFor(const Award& a) {
  return {.Abstract = a.Text, .MaxResults = 1000, .UseAI = false};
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

// ---- baselines over title + synopsis, independent of the program's text model

std::vector<std::string> plainWords(std::string_view text) {
  static const std::set<std::string, std::less<>> stop = {
      "a",     "about", "above", "after", "again",   "all",   "also",   "am",    "an",   "and",
      "any",   "are",   "as",    "at",    "be",      "been",  "being",  "both",  "but",  "by",
      "can",   "could", "do",    "does",  "each",    "for",   "from",   "had",   "has",  "have",
      "he",    "her",   "here",  "his",   "how",     "i",     "if",     "in",    "into", "is",
      "it",    "its",   "may",   "more",  "most",    "no",    "not",    "of",    "on",   "one",
      "only",  "or",    "other", "our",   "out",     "over",  "own",    "same",  "she",  "should",
      "so",    "some",  "such",  "than",  "that",    "the",   "their",  "them",  "then", "there",
      "these", "they",  "this",  "those", "through", "to",    "too",    "under", "up",   "very",
      "was",   "we",    "were",  "what",  "when",    "where", "which",  "while", "who",  "whom",
      "why",   "will",  "with",  "would", "you",     "your",  "within", "well",  "via",  "upon"};
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    if (word.size() >= 2 && !stop.contains(word)) out.push_back(word);
    word.clear();
  };
  for (unsigned char c : text) {
    if (std::isalnum(c) || c >= 0x80) {
      word.push_back(static_cast<char>(std::tolower(c)));
    } else {
      flush();
    }
  }
  flush();
  return out;
}

using Counts = std::unordered_map<std::string, double>;

Counts countsOf(const std::vector<std::string>& words) {
  Counts c;
  for (const auto& w : words) c[w] += 1;
  return c;
}

struct Baselines {
  std::vector<std::string> IDs;
  std::vector<Counts> Docs;
  std::vector<double> Lengths;
  Counts DF;
  double AvgLength = 0;

  explicit Baselines(const State& s) {
    for (const Opportunity& o : s.Opportunities) {
      IDs.push_back(o.ID);
      const std::vector<std::string> words = plainWords(o.Title + " " + o.Synopsis);
      Docs.push_back(countsOf(words));
      Lengths.push_back(static_cast<double>(words.size()));
      AvgLength += Lengths.back();
      for (const auto& [w, n] : Docs.back()) DF[w] += 1;
    }
    AvgLength /= static_cast<double>(std::max<std::size_t>(1, Docs.size()));
  }

  double n() const { return static_cast<double>(Docs.size()); }
  double df(const std::string& w) const {
    auto it = DF.find(w);
    return it == DF.end() ? 0 : it->second;
  }

  // Sublinear tf, smooth idf, unit length.
  Counts tfidf(const Counts& c) const {
    Counts v;
    double norm = 0;
    for (const auto& [w, k] : c) {
      const double x = (1 + std::log(k)) * (std::log((1 + n()) / (1 + df(w))) + 1);
      v[w] = x;
      norm += x * x;
    }
    for (auto& [w, x] : v) x /= std::sqrt(std::max(norm, 1e-12));
    return v;
  }

  std::vector<std::pair<std::string, double>> tfidfScores(std::string_view query) const {
    const Counts q = tfidf(countsOf(plainWords(query)));
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t i = 0; i < Docs.size(); ++i) {
      const Counts d = tfidf(Docs[i]);
      double dot = 0;
      for (const auto& [w, x] : q)
        if (auto it = d.find(w); it != d.end()) dot += x * it->second;
      out.emplace_back(IDs[i], dot);
    }
    return out;
  }

  // k1 1.2, b 0.75; each query word once.
  std::vector<std::pair<std::string, double>> bm25Scores(std::string_view query) const {
    const Counts q = countsOf(plainWords(query));
    std::vector<std::pair<std::string, double>> out;
    for (std::size_t i = 0; i < Docs.size(); ++i) {
      double sum = 0;
      for (const auto& [w, k] : q) {
        auto it = Docs[i].find(w);
        if (it == Docs[i].end()) continue;
        const double idf = std::log(1 + (n() - df(w) + 0.5) / (df(w) + 0.5));
        const double tf = it->second;
        sum += idf * tf * 2.2 / (tf + 1.2 * (0.25 + 0.75 * Lengths[i] / AvgLength));
      }
      out.emplace_back(IDs[i], sum);
    }
    return out;
  }
};

// ---- the table

struct Ranks {
  std::map<std::string, std::vector<double>> ByView;  // view name to one rank per award
};

ideaMatchResponse replyFor(const Award& a, const State& s) {
  Result<ideaMatchResponse> reply =
      buildIdeaMatchWithContextProgress(Context::background(), s, requestFor(a), nullptr);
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

// Ranks of one award under every view; with a dump, the reply's dump line.
std::map<std::string, double> ranksOf(const Award& a, const State& s, const Baselines& base,
                                      std::string* dump) {
  std::map<std::string, double> out;
  const ideaMatchResponse reply = replyFor(a, s);
  if (dump) *dump = dumpLine(reply);
  const auto& results = reply.Results;
  double overall = static_cast<double>(results.size()) + 1;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (a.Gold.contains(results[i].OpportunityID)) {
      overall = static_cast<double>(i + 1);
      break;
    }
  }
  out["overallFit"] = overall;
  for (const auto& [name, score] : views()) {
    std::vector<std::pair<std::string, double>> scored;
    for (const auto& r : results) scored.emplace_back(r.OpportunityID, score(r));
    out[name] = bestRankBy(scored, a.Gold);
  }
  out["tfidf (baseline)"] = bestRankBy(base.tfidfScores(a.Text), a.Gold);
  out["bm25 (baseline)"] = bestRankBy(base.bm25Scores(a.Text), a.Gold);
  return out;
}

Ranks rankAll(const Fixture& f, const Baselines& base, unsigned threads, std::FILE* dump) {
  std::vector<std::map<std::string, double>> per(f.Awards.size());
  std::vector<std::string> lines(dump ? f.Awards.size() : 0);
  std::atomic<std::size_t> next{0};
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        for (std::size_t i = next++; i < f.Awards.size(); i = next++)
          per[i] = ranksOf(f.Awards[i], f.Catalogue, base, dump ? &lines[i] : nullptr);
      });
    }
  }
  for (const std::string& line : lines) std::fwrite(line.data(), 1, line.size(), dump);
  Ranks r;
  for (const auto& m : per)
    for (const auto& [view, rank] : m) r.ByView[view].push_back(rank);
  return r;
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
  std::printf("%-18s %6.3f %6.3f %6.3f %6.3f %8.1f\n", view.c_str(), recall(1), recall(5),
              recall(10), mrr, median(ranks));
}

void printTable(const Ranks& r, std::size_t awards, std::size_t opportunities) {
  std::printf("%zu awards over %zu open opportunities (best rank of a labelled entry)\n", awards,
              opportunities);
  std::printf("%-18s %6s %6s %6s %6s %8s\n", "ranking by", "R@1", "R@5", "R@10", "MRR", "median");
  printRow("overallFit", r.ByView.at("overallFit"));
  for (const auto& [name, score] : views()) printRow(name, r.ByView.at(name));
  printRow("tfidf (baseline)", r.ByView.at("tfidf (baseline)"));
  printRow("bm25 (baseline)", r.ByView.at("bm25 (baseline)"));
  std::fflush(stdout);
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
  int TimeRuns = 0;  // 0: the table and Google Benchmark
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

// Wall times of one idea over the catalogue, run after run on this thread.
int timeOneIdea(const Fixture& f, const Options& o) {
  const Award* a = timedAward(f, o.TimedIdea);
  if (!a) {
    std::fprintf(stderr, "no award %s in the fixture\n", o.TimedIdea.c_str());
    return 1;
  }
  std::vector<double> seconds;
  for (int run = 0; run < o.TimeRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const ideaMatchResponse reply = replyFor(*a, f.Catalogue);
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
  const fs::path folder = fixtureFolder();
  if (!fs::is_regular_file(folder / "catalogue.json") ||
      !fs::is_regular_file(folder / "queries-dev.json")) {
    std::printf("skipped: relevance fixture folder absent: %s\n", folder.string().c_str());
    return 0;
  }
  static const Fixture fixture = loadFixture(folder);
  gFixture = &fixture;
  pinClockBeforeDeadlines(fixture.Catalogue);
  if (options.TimeRuns > 0) return timeOneIdea(fixture, options);
  std::FILE* dump = nullptr;
  if (!options.DumpPath.empty() && !(dump = std::fopen(options.DumpPath.c_str(), "wb"))) {
    std::fprintf(stderr, "cannot write %s\n", options.DumpPath.c_str());
    return 1;
  }
  const Baselines base(fixture.Catalogue);
  printTable(rankAll(fixture, base, threadCount(), dump), fixture.Awards.size(),
             ideaMatchOpenOpportunities(fixture.Catalogue).size());
  if (dump && std::fclose(dump) != 0) {
    std::fprintf(stderr, "cannot write %s\n", options.DumpPath.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
