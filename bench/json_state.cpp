// Encode and decode throughput of a large synthetic state (MB/s of JSON).
//
//   bench_json_state                  run the benchmarks
//   bench_json_state --dump=FILE      write the synthetic state file and exit
//                                     (bench/python_json_compare.sh uses it)
//
// Decoding touches several hundred MB of fresh memory (the parser's buffers
// and the records). On virtual machines where a page fault is expensive that
// cost, not the codec, sets the decode figure, because glibc hands the freed
// memory back to the system between iterations. To measure the codec alone:
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000:glibc.malloc.mmap_threshold=4000000000
// or, to let malloc use transparent huge pages: GLIBC_TUNABLES=glibc.malloc.hugetlb=1

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/state_json.hpp"
#include "json/decode.hpp"

namespace orvanta {
namespace {

std::string text(std::string_view stem, int i) { return std::string(stem) + std::to_string(i); }

const std::string kAbstract =
    "We study scalable methods for resilient infrastructure & sensing, combining field "
    "measurements with data-driven models <under uncertainty> \u2014 see the r\u00e9sum\u00e9 of "
    "results for details. ";

Faculty syntheticPerson(int i) {
  Faculty f;
  f.ID = text("fac-", i);
  f.CollegeID = "qru-eng";
  f.DepartmentID = text("qru-eng-d", i % 9);
  f.Name = text("Person Number ", i);
  f.Title = "Associate Professor";
  f.Email = text("person", i) + "@example.edu";
  f.Research = "Robotics | Machine learning | Control of distributed energy systems";
  f.RoleClass = "faculty";
  f.Enabled = true;
  f.UpdatedAt = "2026-03-04T09:05:00-06:00";
  ExpertiseProfile& p = f.Expertise;
  p.Status = "VERIFIED";
  p.OpenAlexAuthorID = text("A5", 100000 + i);
  p.IdentityConfidence = 92;
  p.EvidenceConfidence = 88;
  p.IdentityReasons = {"ORCID match", "institution affiliation"};
  for (int t = 0; t < 20; ++t) {
    p.Topics.push_back(ExpertiseTopic{.ID = text("T1", t),
                                      .Name = text("Topic name ", t),
                                      .Subfield = "Control and Systems Engineering",
                                      .Field = "Engineering",
                                      .Domain = "Physical Sciences",
                                      .Weight = 1.0 / (t + 3),
                                      .WorkCount = t + 1,
                                      .RecentWorkCount = t / 2,
                                      .Source = "OpenAlex",
                                      .SourceKey = text("openalex:T1", t),
                                      .OriginalName = text("Topic name ", t)});
  }
  for (int n = 0; n < 30; ++n) {
    p.Publications.push_back(
        PublicationEvidence{.ID = text("https://openalex.org/W", i * 100 + n),
                            .Title = text("A study of resilient systems, part ", n),
                            .Year = 2010 + n % 15,
                            .DOI = text("https://doi.org/10.1000/xyz", n),
                            .Venue = "Journal of Engineering Research",
                            .CitedByCount = n * 3,
                            .Abstract = kAbstract,
                            .TopicIDs = {"T10", "T11"},
                            .TopicNames = {"Topic name 0", "Topic name 1"},
                            .Source = "OpenAlex"});
  }
  p.PublicationCount = 30;
  p.Source = "OpenAlex scholarly evidence + faculty-declared research";
  return f;
}

FacultyMatch syntheticMatch(int person) {
  return FacultyMatch{.FacultyID = text("fac-", person),
                      .Name = text("Person Number ", person),
                      .CollegeID = "qru-eng",
                      .DepartmentID = text("qru-eng-d", person % 9),
                      .Score = 40 + person % 60,
                      .RankPercentile = person % 100,
                      .Confidence = 80,
                      .PublicationMax = 70,
                      .PublicationBreadth = 55,
                      .TopicAlignment = 61,
                      .RecentEvidence = 40,
                      .DeclaredAlignment = 35,
                      .SemanticAlignment = 20,
                      .Reasons = {"Strong publication evidence", "Topic alignment with the call"},
                      .Themes = {"Robotics", "Control"},
                      .EvidencePublications = {"A study of resilient systems (2024)"}};
}

Opportunity syntheticOpportunity(int i) {
  Opportunity o;
  o.ID = text("gg-", 300000 + i);
  o.Title = text("Research Program on Resilient Infrastructure ", i);
  o.Sponsor = "U.S. National Science Foundation";
  o.Agency = "NSF";
  o.SourceClass = "Federal";
  o.OpportunityType = "Program Solicitation";
  o.Number = text("NSF 24-", i);
  o.Status = "Open";
  o.URL = text("https://www.example.gov/funding/opportunities/", i);
  o.Synopsis = kAbstract + kAbstract;
  o.FullDeadline = "2027-02-01";
  o.NextActionDate = "2027-02-01";
  o.NextActionLabel = "Full proposal";
  o.AwardCeiling = 750000;
  o.SourceRefs = {
      SourceRef{"Grants.gov", "Federal", o.URL, text("", 300000 + i), "2026-03-04T09:05:00-06:00"}};
  o.DuplicateCount = 1;
  for (int m = 0; m < 20; ++m) o.Matches.push_back(syntheticMatch((i * 7 + m) % 2000));
  o.MatchScore = 90;
  o.LastSeen = o.FirstSeen = "2026-03-04T09:05:00-06:00";
  o.MatchFingerprint = "0123456789abcdef";
  return o;
}

NewsItem syntheticSignal(int i) {
  NewsItem n;
  n.ID = text("news-", i);
  n.Title = text("New funding signal ", i);
  n.Source = "NSF News";
  n.Category = "Agency news";
  n.URL = text("https://www.example.gov/news/", i);
  n.PublishedDate = "2026-03-01";
  n.Summary = kAbstract;
  n.SignalStrength = 55;
  for (int m = 0; m < 5; ++m) n.FacultyMatches.push_back(syntheticMatch((i + m) % 2000));
  n.DepartmentIDs = {"qru-eng-d1", "qru-eng-d2"};
  return n;
}

FundedProject syntheticAward(int i) {
  FundedProject p;
  p.ID = text("award-nsf-", i);
  p.Title = text("Collaborative Research: Resilient Systems ", i);
  p.Sponsor = "National Science Foundation";
  p.AwardNumber = text("2", 100000 + i);
  p.AwardAmount = 450000 + i;
  p.FiscalAmounts = {FiscalAmount{2025, 150000}, FiscalAmount{2026, 300000 + i}};
  p.StartDate = "2025-07-01";
  p.EndDate = "2028-06-30";
  p.Status = "Active";
  p.AtQRU = true;
  p.Abstract = kAbstract;
  p.Source = "NSF Award Search";
  p.SourceExternalID = p.AwardNumber;
  p.Faculty = {FundedProjectFacultyRole{text("fac-", i % 2000), text("Person Number ", i % 2000),
                                        "PI", 100, "NSF PI email + exact roster name", "", ""}};
  return p;
}

State syntheticState() {
  State s;
  s.Version = "2.2.86";
  for (int i = 0; i < 2000; ++i) s.Faculty.push_back(syntheticPerson(i));
  for (int i = 0; i < 6000; ++i) s.Opportunities.push_back(syntheticOpportunity(i));
  for (int i = 0; i < 1000; ++i) s.News.push_back(syntheticSignal(i));
  for (int i = 0; i < 5000; ++i) s.FundedProjects.push_back(syntheticAward(i));
  s.StrongMatchThreshold = 60;
  return s;
}

const State& sharedState() {
  static const State s = syntheticState();
  return s;
}

const std::string& sharedText() {
  static const std::string t = [] {
    std::string out;
    encodeState(sharedState(), out);
    out.reserve(out.size() + json::kParsePadding);
    return out;
  }();
  return t;
}

void BM_EncodeState(benchmark::State& st) {
  const State& s = sharedState();
  std::string out;
  for (auto _ : st) {
    out.clear();
    encodeState(s, out);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_EncodeState)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeState(benchmark::State& st) {
  const std::string& text = sharedText();
  for (auto _ : st) {
    auto decoded = decodeStateInPlace(text);
    if (!decoded) st.SkipWithError(decoded.error().text().c_str());
    benchmark::DoNotOptimize(decoded);
    // Freeing the decoded state is not part of reading it.
    st.PauseTiming();
    decoded = State{};
    st.ResumeTiming();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeState)->Unit(benchmark::kMillisecond)->UseRealTime();

int dump(const char* path) {
  const std::string& text = sharedText();
  std::FILE* f = std::fopen(path, "wb");
  if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  std::printf("%zu bytes\n", text.size());
  return 0;
}

}  // namespace
}  // namespace orvanta

int main(int argc, char** argv) {
  constexpr std::string_view kDump = "--dump=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kDump)) {
    return orvanta::dump(argv[1] + kDump.size());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
