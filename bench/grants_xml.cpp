// Reads a generated Grants.gov XML extract of 100,000 synopsis records (about
// the size of the real daily file) for 5,000 wanted ids, and, in the same run,
// times `xmllint --stream` over the same file. Reports MB/s of XML and the
// process's peak memory (getrusage): the read must stay at least half as fast
// as xmllint, and its peak memory must not grow with the size of the extract
// (a quarter-size file runs first, so a growing peak would show).

#include "sources/grants_xml.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

extern char** environ;

namespace {

using namespace orvanta;
namespace fs = std::filesystem;

constexpr int kFullRecords = 100'000;
constexpr int kWanted = 5'000;

const char* const kAgencies[] = {"National Science Foundation", "National Institutes of Health",
                                 "Department of Energy", "Department of Defense - DARPA",
                                 "National Oceanic and Atmospheric Administration"};

// A description as the extract carries it: HTML escaped once more than text.
std::string description(int i) {
  std::string out = "&lt;p&gt;";
  for (int k = 0; k < 14; ++k) {
    out += fmt::format(
        "The program supports research &amp;amp; education in area {} with emphasis on "
        "partnerships, &lt;b&gt;data infrastructure&lt;/b&gt; and workforce training. ",
        (i * 31 + k) % 977);
  }
  out += "A letter of intent is not required.&lt;/p&gt;";
  return out;
}

void writeRecord(std::FILE* out, int i) {
  fmt::print(out,
             "<OpportunitySynopsisDetail_1_0><OpportunityID>{id}</OpportunityID>"
             "<OpportunityTitle>Research Program {id} in Advanced Studies</OpportunityTitle>"
             "<OpportunityNumber>PD-{id}-26</OpportunityNumber>"
             "<OpportunityCategory>D</OpportunityCategory>"
             "<FundingInstrumentType>G</FundingInstrumentType>"
             "<CategoryOfFundingActivity>ST</CategoryOfFundingActivity>"
             "<CFDANumbers>47.0{cfda}</CFDANumbers>"
             "<EligibleApplicants>25</EligibleApplicants>"
             "<AgencyCode>AG-{agency}</AgencyCode><AgencyName>{name}</AgencyName>"
             "<PostDate>0105202{year}</PostDate><CloseDate>0515202{close}</CloseDate>"
             "<LastUpdatedDate>03012026</LastUpdatedDate>"
             "<AwardCeiling>{ceiling}</AwardCeiling><AwardFloor>50000</AwardFloor>"
             "<EstimatedTotalProgramFunding>{total}</EstimatedTotalProgramFunding>"
             "<ExpectedNumberOfAwards>{awards}</ExpectedNumberOfAwards>"
             "<Description>{desc}</Description><Version>Synopsis 2</Version>"
             "<AdditionalInformationURL>https://www.example.gov/program/{id}"
             "</AdditionalInformationURL>"
             "<GrantorContactEMail>program{id}@example.gov</GrantorContactEMail>"
             "</OpportunitySynopsisDetail_1_0>\n",
             fmt::arg("id", 300000 + i), fmt::arg("cfda", i % 90 + 10), fmt::arg("agency", i % 5),
             fmt::arg("name", kAgencies[i % 5]), fmt::arg("year", i % 6),
             fmt::arg("close", 6 + i % 3), fmt::arg("ceiling", 100000 + i % 900000),
             fmt::arg("total", 1000000 + i), fmt::arg("awards", i % 40),
             fmt::arg("desc", description(i)));
}

std::map<int, fs::path> extractFiles;  // removed at the end of the run

// The extract file of n records, written as a stream so that the benchmark's
// own memory stays flat too.
fs::path extractFile(int n) {
  if (auto it = extractFiles.find(n); it != extractFiles.end()) return it->second;
  fs::path path =
      fs::temp_directory_path() / fmt::format("orvanta-bench-extract-{}-{}.xml", getpid(), n);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  fmt::print(out,
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<Grants xmlns=\"http://apply.grants.gov/system/OpportunityDetail-V1.0\">\n");
  for (int i = 0; i < n; ++i) writeRecord(out, i);
  fmt::print(out, "</Grants>\n");
  std::fclose(out);
  extractFiles[n] = path;
  return path;
}

// 5,000 ids spread evenly over the file.
WantedIDs wantedIDs(int n) {
  WantedIDs ids;
  for (int i = 0; i < kWanted; ++i) ids.insert(std::to_string(300000 + i * (n / kWanted)));
  return ids;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

void BM_ReadExtractXML(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path path = extractFile(n);
  const WantedIDs wanted = wantedIDs(n);
  size_t records = 0;
  for (auto _ : state) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    ByteStream stream = [&](char* buf, size_t len) -> Result<size_t> {
      return std::fread(buf, 1, len, in.get());
    };
    XMLRecords got = parseGrantsGovXML(stream, wanted, nullptr);
    if (got.error) state.SkipWithError(got.error->text().c_str());
    records = got.records.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
  state.counters["records"] = static_cast<double>(records);
  state.counters["xml_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
  state.counters["peak_rss_MB"] = peakMegabytes();
}
BENCHMARK(BM_ReadExtractXML)
    ->Arg(kFullRecords / 4)
    ->Arg(kFullRecords)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// xmllint --stream --noout over the same file, as a separate process.
void BM_XmllintStream(benchmark::State& state) {
  const fs::path path = extractFile(static_cast<int>(state.range(0)));
  std::string file = path.string();
  char prog[] = "xmllint", stream[] = "--stream", noout[] = "--noout";
  char* argv[] = {prog, stream, noout, file.data(), nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("xmllint failed (libxml2-utils installed?)");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_XmllintStream)
    ->Arg(kFullRecords)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole archive path: the zip held in memory as downloaded, the entry
// inflated and read as a stream.
void BM_ReadExtractArchive(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path xml = extractFile(n);
  const fs::path zipPath = fs::path(xml).replace_extension(".zip");
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  zip_file_add(za, "GrantsDBExtract.xml", zip_source_file(za, xml.c_str(), 0, -1), 0);
  zip_close(za);
  std::ifstream in(zipPath, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const WantedIDs wanted = wantedIDs(n);
  size_t records = 0;
  for (auto _ : state) {
    auto got = readExtractArchive(bytes, wanted, nullptr);
    if (!got) state.SkipWithError(got.error().text().c_str());
    records = got ? got->size() : 0;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(xml)));
  state.counters["records"] = static_cast<double>(records);
  state.counters["zip_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["peak_rss_MB"] = peakMegabytes();
  fs::remove(zipPath);
}
BENCHMARK(BM_ReadExtractArchive)
    ->Arg(kFullRecords)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [n, path] : extractFiles) {
    std::error_code ec;
    fs::remove(path, ec);
  }
  return 0;
}
