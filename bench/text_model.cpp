// Throughput of the scoring tokeniser on about 10 MB of synthetic opportunity
// text, cut into synopsis-sized documents the way callers tokenise them.

#include "matching/text_model.hpp"

#include <benchmark/benchmark.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "matching/token_scanner.hpp"

namespace {

// 10 << 20 is 10,485,760 bytes. It is a floor, because the corpus stops growing only after the
// document that reaches it.
constexpr size_t kCorpusBytes = 10 << 20;
// Also a floor: a document ends with the first word and separator that bring it to 2,000 bytes.
// The longest pair is 19 bytes, so a document has at most 2,018 bytes and the corpus holds roughly
// 5,200 of them.
constexpr size_t kDocumentBytes = 2000;

// Built on the first call and kept for the whole run, so the benchmarks measure the same documents
// and can hold references to them.
const std::vector<std::string>& corpus() {
  static const std::vector<std::string> docs = [] {
    // The list mixes easy words with awkward shapes. Under the pattern in BM_PatternRe2, "k-12"
    // and "c++" just reach the three-character minimum, "$500,000" has no letter to start a match,
    // and the accented letters split their words.
    const std::vector<std::string> words = {"The",
                                            "National",
                                            "Science",
                                            "Foundation",
                                            "invites",
                                            "proposals",
                                            "for",
                                            "research",
                                            "in",
                                            "quantum",
                                            "computing",
                                            "networks",
                                            "machine",
                                            "learning",
                                            "K-12",
                                            "education",
                                            "studies",
                                            "testing",
                                            "resilient",
                                            "coastal",
                                            "infrastructure",
                                            "and",
                                            "energy",
                                            "storage",
                                            "$500,000",
                                            "FY2025",
                                            "NSF-24-512",
                                            "C++",
                                            "A.I.",
                                            "partnerships",
                                            "under-represented",
                                            "communities",
                                            "materials",
                                            "manufacturing",
                                            "e.g.",
                                            "(STEM)",
                                            "d\u00e9veloppement",
                                            "na\u00efve",
                                            "Bayesian",
                                            "hydrogen",
                                            "catalysis",
                                            "workforce"};
    // Four of the eight entries are a plain space, so about half the gaps are one. A full stop is
    // a token character in the pattern, so "in" followed by ". " matches as "in." although "in"
    // alone is too short.
    const std::vector<std::string> separators = {" ", " ", " ", " ", ", ", ". ", "; ", "\n"};
    // The fixed seed gives the same corpus on every run with the same standard library, which
    // keeps timings comparable.
    std::mt19937 rng(42);
    std::uniform_int_distribution<size_t> word(0, words.size() - 1);
    std::uniform_int_distribution<size_t> sep(0, separators.size() - 1);
    std::vector<std::string> out;
    for (size_t total = 0; total < kCorpusBytes;) {
      std::string doc;
      while (doc.size() < kDocumentBytes) doc += words[word(rng)] + separators[sep(rng)];
      // The size is taken before the move below, which leaves doc without a dependable value.
      total += doc.size();
      out.push_back(std::move(doc));
    }
    return out;
  }();
  return docs;
}

// Adds up the real sizes, since the documents overshoot both constants. These are bytes, so an
// accented letter counts as two.
int64_t corpusBytes() {
  int64_t n = 0;
  for (const auto& d : corpus()) n += static_cast<int64_t>(d.size());
  return n;
}

template <typename Fn>
void overCorpus(benchmark::State& state, Fn fn) {
  // Fetched before the timed loop, so generating the text is not measured.
  const auto& docs = corpus();
  for (auto _ : state) {
    // DoNotOptimize makes the compiler treat the result as used; otherwise it could drop the call
    // being measured.
    for (const auto& d : docs) benchmark::DoNotOptimize(fn(d));
  }
  // The library expects the bytes of all iterations together, so one pass over the corpus is
  // multiplied by their number.
  state.SetBytesProcessed(state.iterations() * corpusBytes());
}

void BM_TokenSequence(benchmark::State& state) { overCorpus(state, orvanta::tokenSequence); }
void BM_Tokenize(benchmark::State& state) { overCorpus(state, orvanta::tokenize); }
void BM_DomainHits(benchmark::State& state) { overCorpus(state, orvanta::domainHits); }

// The two token-pattern engines on the same lower-cased text, to show what the
// hand-written scanner saves over the regular expression.
void BM_PatternScanner(benchmark::State& state) {
  // Lower-casing is inside the timed part here and in BM_PatternRe2, so the gap between the two
  // comes from the matching. This one takes the size of a returned collection, while the other
  // only counts.
  overCorpus(state, [](const std::string& d) {
    return orvanta::matching_detail::scanTokenMatches(orvanta::toLowerUnicode(d))
        .size();
  });
}

void BM_PatternRe2(benchmark::State& state) {
  // Static, so the expression is compiled once, outside the timed loop, even when the library
  // calls this function again to settle the iteration count.
  static const RE2 pattern("([A-Za-z][A-Za-z0-9+.#/-]{2,})");
  overCorpus(state, [](const std::string& d) {
    // rest and match only point into this string, so it must stay alive and unchanged until the
    // count is done.
    std::string lowered = orvanta::toLowerUnicode(d);
    re2::StringPiece rest(lowered);
    re2::StringPiece match;
    size_t n = 0;
    while (RE2::FindAndConsume(&rest, pattern, &match)) ++n;
    return n;
  });
}

// One iteration covers the whole corpus, hence milliseconds.
BENCHMARK(BM_TokenSequence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomainHits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternScanner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternRe2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
