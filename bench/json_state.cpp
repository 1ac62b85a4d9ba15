// The state file: the program's own load (readStateFile: read and decode)
// and save (save(): encode into the temporary file, fsync, rename, folder
// sync), beside anchors measured in the same run on the same file:
// simdjson's DOM parse, RapidJSON's reader (DOM parse) and RapidJSON's
// writer with fsync. The synthetic state (2,000 people with profiles, 6,000
// opportunities with matches, 1,000 signals, 5,000 awards) is about 110 MB.
//
//   bench_json_state                       warm: Google Benchmark iterations
//   bench_json_state --dump=FILE           write the synthetic state file
//   bench_json_state --once=OP FILE DIR    one operation in this (fresh)
//                                          process; prints its seconds
//
// OP is load, save, read, simdjson, rapidjson-read or rapidjson-write; save
// and rapidjson-write first decode FILE (not timed) and write into DIR.
// bench/state_file_fresh.sh runs the fresh-process rounds interleaved.
//
// Decoding touches several hundred MB of fresh memory (the parser's buffers
// and the records). On virtual machines where a page fault is expensive that
// cost, not the codec, sets the figure, in the program and the anchors alike.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <rapidjson/document.h>
#include <rapidjson/filewritestream.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/app.hpp"
#include "core/state_json.hpp"
#include "core/state_store.hpp"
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

// ---- the operations, each as the program or the anchor does it

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A plain read: the whole file into one fresh buffer, which is kept.
std::size_t plainRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
  char* buffer = new char[size];
  std::size_t got = 0;
  for (ssize_t n; (n = ::pread(fd, buffer + got, size - got, static_cast<off_t>(got))) > 0;) {
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  benchmark::DoNotOptimize(buffer);
  return got;
}

bool simdjsonParse(const std::string& path) {
  simdjson::dom::parser parser;
  simdjson::padded_string text;
  if (simdjson::padded_string::load(path).get(text)) return false;
  simdjson::dom::element root;
  return parser.parse(text).get(root) == simdjson::SUCCESS;
}

bool rapidjsonRead(const std::string& path) {
  std::string text = readText(path);
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  return !doc.HasParseError();
}

bool rapidjsonWriteSynced(const rapidjson::Document& doc, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  char buffer[1 << 16];
  rapidjson::FileWriteStream out(f, buffer, sizeof buffer);
  rapidjson::Writer<rapidjson::FileWriteStream> writer(out);
  bool ok = doc.Accept(writer);
  out.Flush();
  ok = ok && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  return std::fclose(f) == 0 && ok;
}

// An App as the program has it after a load, saving into dir.
std::unique_ptr<App> appSavingInto(const std::string& dir, State state) {
  auto app = std::make_unique<App>();
  app->dataDir = dir;
  app->statePath = (std::filesystem::path(dir) / "state.json").string();
  app->state = std::move(state);
  return app;
}

// ---- warm: the same operations repeated in one process

class StateFileFixture {
 public:
  static StateFileFixture& get() {
    static StateFileFixture f;
    return f;
  }
  const std::string& file() const { return file_; }
  const std::string& dir() const { return dir_; }

 private:
  StateFileFixture() {
    char pattern[] = "/tmp/orvanta-bench-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    file_ = dir_ + "/input.json";
    std::ofstream(file_, std::ios::binary) << sharedText();
  }
  std::string dir_, file_;
};

void setBytes(benchmark::State& st) {
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                       static_cast<int64_t>(sharedText().size()));
}

void BM_Load(benchmark::State& st) {
  const auto& f = StateFileFixture::get();
  for (auto _ : st) {
    StateFileRead read = readStateFile(f.file());
    if (read.outcome != StateFileRead::Outcome::Usable) st.SkipWithError("load failed");
  }
  setBytes(st);
}

void BM_SimdjsonDOMParse(benchmark::State& st) {
  const auto& f = StateFileFixture::get();
  for (auto _ : st) {
    if (!simdjsonParse(f.file())) st.SkipWithError("parse failed");
  }
  setBytes(st);
}

void BM_RapidJSONRead(benchmark::State& st) {
  const auto& f = StateFileFixture::get();
  for (auto _ : st) {
    if (!rapidjsonRead(f.file())) st.SkipWithError("parse failed");
  }
  setBytes(st);
}

void BM_Save(benchmark::State& st) {
  const auto& f = StateFileFixture::get();
  auto app = appSavingInto(f.dir() + "/save", sharedState());
  for (auto _ : st) {
    if (!save(*app)) st.SkipWithError("save failed");
  }
  setBytes(st);
}

void BM_RapidJSONWriteFsync(benchmark::State& st) {
  const auto& f = StateFileFixture::get();
  rapidjson::Document doc;
  doc.Parse(sharedText().data(), sharedText().size());
  for (auto _ : st) {
    if (!rapidjsonWriteSynced(doc, f.dir() + "/rapidjson.json")) st.SkipWithError("write failed");
  }
  setBytes(st);
}

// The codec alone, in memory (the design's 300 MB/s target).
void BM_EncodeStateInMemory(benchmark::State& st) {
  const State& s = sharedState();
  std::string out;
  for (auto _ : st) {
    out.clear();
    encodeState(s, out);
    benchmark::DoNotOptimize(out.data());
  }
  setBytes(st);
}

// Interleaved: each program path next to its anchors.
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimdjsonDOMParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RapidJSONRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RapidJSONWriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeStateInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- fresh process: one operation, its set-up not timed

int once(std::string_view op, const std::string& file, const std::string& dir) {
  std::unique_ptr<App> app;
  rapidjson::Document doc;
  if (op == "save") {
    auto read = readStateFile(file);
    app = appSavingInto(dir, std::move(read.state));
  } else if (op == "rapidjson-write") {
    std::string text = readText(file);
    doc.Parse(text.data(), text.size());
  }
  // What each operation builds stays alive until the process ends, as the
  // program keeps its loaded state: freeing is not part of any figure.
  StateFileRead loaded;
  simdjson::dom::parser parser;
  simdjson::padded_string padded;
  simdjson::dom::element root;
  std::string text;
  rapidjson::Document parsed;
  auto t0 = std::chrono::steady_clock::now();
  bool ok = false;
  if (op == "load") {
    loaded = readStateFile(file);
    ok = loaded.outcome == StateFileRead::Outcome::Usable;
  } else if (op == "read") {
    ok = plainRead(file) > 0;
  } else if (op == "simdjson") {
    ok = !simdjson::padded_string::load(file).get(padded) && !parser.parse(padded).get(root);
  } else if (op == "rapidjson-read") {
    text = readText(file);
    parsed.Parse(text.data(), text.size());
    ok = !parsed.HasParseError();
  } else if (op == "save") {
    ok = save(*app).has_value();
  } else if (op == "rapidjson-write") {
    ok = rapidjsonWriteSynced(doc, dir + "/rapidjson.json");
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
  if (!ok) {
    std::fprintf(stderr, "%.*s failed\n", static_cast<int>(op.size()), op.data());
    return 1;
  }
  std::printf("%.6f\n", took.count());
  // The process ends without freeing what it built, as the program's start does.
  std::fflush(stdout);
  std::_Exit(0);
}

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
  constexpr std::string_view kOnce = "--once=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kDump)) {
    return orvanta::dump(argv[1] + kDump.size());
  }
  if (argc == 4 && std::string_view(argv[1]).starts_with(kOnce)) {
    return orvanta::once(std::string_view(argv[1]).substr(kOnce.size()), argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
