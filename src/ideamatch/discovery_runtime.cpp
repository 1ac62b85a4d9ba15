#include "ideamatch/discovery_runtime.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <new>

#include "ideamatch/discovery_reader.hpp"
#include "ideamatch/discovery_status.hpp"

namespace orvanta {
namespace fs = std::filesystem;

namespace {

struct discoveryRuntime {
  std::mutex mu;  // serialises searches with opening and closing the reader
  std::unique_ptr<discoveryReader> reader;
  fs::path indexDir;
  fs::file_time_type manifestModified{};
};

discoveryRuntime& runtime() {
  static discoveryRuntime r;
  return r;
}

// Called with the runtime's mutex held.
Status ensureReader(discoveryRuntime& rt, const fs::path& indexDir, fs::file_time_type modified) {
  if (rt.reader && rt.indexDir == indexDir && rt.manifestModified == modified) return {};
  if (rt.reader) rt.reader->Close();
  rt.reader.reset();
  auto opened = openDiscoveryReader(indexDir);
  if (!opened) return fail(opened.error());
  rt.reader = std::move(*opened);
  rt.indexDir = indexDir;
  rt.manifestModified = modified;
  return {};
}

}  // namespace

Result<discoverySearchOutcome> searchDiscoveryIndex(const App& app, std::string_view query,
                                                    int limit) {
  const fs::path indexDir = discoveryIndexDir(app);
  std::error_code ec;
  const fs::file_time_type modified = fs::last_write_time(indexDir / "manifest.json", ec);
  if (ec) return fail("stat manifest.json: " + ec.message());
  discoveryRuntime& rt = runtime();
  std::lock_guard lock(rt.mu);
  // The tables and the score array are sized from the index files; one that
  // passes every check can still ask for more memory than there is.
  try {
    if (auto opened = ensureReader(rt, indexDir, modified); !opened) return fail(opened.error());
    auto results = rt.reader->Search(query, limit);
    if (!results) return fail(results.error());
    return discoverySearchOutcome{std::move(*results), rt.reader->manifest()};
  } catch (const std::bad_alloc&) {
    return fail("not enough memory to open or search the index");
  }
}

}  // namespace orvanta
