// Crossref affiliations through the reader that decides whether one names a
// person's institution. The input's parts, split at "\n--\n": the roster
// institution's name, the roster's other institutions' names (one a line),
// the affiliation's name, and its ROR id; the institution's own ROR id and
// country follow on the roster name's part's later lines, as OpenAlex gives
// them. Every part is publishers' or users' text.

#include <string>
#include <string_view>
#include <vector>

#include "expertise/crossref_affiliation.hpp"
#include "expertise/scholarly_context.hpp"
#include "fuzz_support.hpp"

namespace {

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The roster name, then its ROR id and country when given.
orvanta::scholarlyInstitutionContext contextOf(std::string_view institution,
                                               std::string_view others) {
  const std::vector<std::string> lines = linesOf(institution);
  orvanta::scholarlyInstitutionContext context{.Name = lines[0]};
  if (lines.size() > 1) context.OpenAlex.ROR = lines[1];
  if (lines.size() > 2) context.OpenAlex.CountryCode = lines[2];
  if (!others.empty()) context.OtherInstitutionNames = linesOf(others);
  return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  const std::vector<std::string_view> parts = fuzz::splitParts(fuzz::inputText(data, size), 4);
  const scholarlyInstitutionContext context = contextOf(parts[0], parts[1]);
  crAffiliation affiliation{.Name = std::string(parts[2])};
  if (!parts[3].empty()) affiliation.ID.push_back({.ID = std::string(parts[3]), .IDType = "ROR"});
  const crAffiliationMatcher matcher(context);
  const crAffiliationMatcher::Reading reading = matcher.read(affiliation);
  // The words worked out once for many matchers read alike.
  const crAffiliationMatcher::Words words = crAffiliationMatcher::wordsOf(affiliation.Name);
  if (matcher.read(affiliation, words).Named != reading.Named) __builtin_trap();
  return 0;
}
