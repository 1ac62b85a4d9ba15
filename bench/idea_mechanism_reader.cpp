// Time of the mechanism reader on texts made to make it work hardest: ideas
// of activity codes, slashed code chains, application nouns and the phrases
// taken out of the text before reading, at 5,000, 20,000 (the longest idea
// accepted) and 80,000 characters, and call texts (a title and a synopsis
// stored whole) of 256 KB and 1 MB. The reading must stay linear: 4x the text
// never more than 5x the time, and under 50 ms per 20,000 characters.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "ideamatch/idea_mechanism.hpp"

namespace {

// `unit` repeated to `size` bytes.
std::string repeated(std::string_view unit, std::size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  out.resize(size);
  return out;
}

// "this K01/K01/.../K01 application", a chain as long as the text.
std::string slashedChain(std::size_t size) {
  std::string out = "This ";
  while (out.size() + 16 < size) out += "K01/";
  return out + "K01 application.";
}

const std::string_view kShapes[] = {
    "K01 ",
    "This K99 application of our T32 renewal for K18 proposal, ",
    "We are applying for a K99/R00 award (K08 HL123456) training data ",
    "(R01 Clinical Trial Optional) (K18) (Parent T32) REU Site: SBIR [R43/R44] ",
};

std::string ideaText(std::int64_t shape, std::size_t size) {
  if (shape == 4) return slashedChain(size);
  return repeated(kShapes[shape], size);
}

void BM_IdeaReading(benchmark::State& state) {
  const std::string text = ideaText(state.range(0), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(orvanta::ideaMatchReadMechanism(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_IdeaReading)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {5'000, 20'000, 80'000}})
    ->Unit(benchmark::kMillisecond);

void BM_CallReading(benchmark::State& state) {
  orvanta::Opportunity o;
  o.Title = "Research Training Program (T32)";
  o.Synopsis = ideaText(state.range(0), static_cast<std::size_t>(state.range(1)));
  const std::string text = orvanta::ideaMatchOpportunityMechanismText(o);
  for (auto _ : state) benchmark::DoNotOptimize(orvanta::ideaMatchReadMechanism(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CallReading)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {256 << 10, 1 << 20}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
