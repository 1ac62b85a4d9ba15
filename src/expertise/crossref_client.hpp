#pragma once

// The Crossref service: request pacing shared by the whole process, the
// availability probe, one institution's works corpus per job and the
// targeted query by author name.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "expertise/crossref_match.hpp"
#include "expertise/crossref_records.hpp"
#include "expertise/scholarly_context.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

class Fetcher;

// Blocks until this caller may start a Crossref request: grants are at least
// one interval apart across the process, and the first one does not wait.
// When ctx ends first its error is returned and no slot is taken.
Status waitForCrossrefPublicSlotCtx(const Context& ctx);

// Whether Crossref answers: true for a 2xx reply with a body. Errors:
// "Crossref returned an empty response", "Crossref HTTP <status>" or the
// transport error. Takes no pacing slot.
Result<bool> crossrefProviderAvailable(Fetcher& fetcher);

// "ror:" and the ROR form of the resolved institution's ror, else "name:"
// and the label of the context's name.
std::string crossrefCorpusCacheKey(const scholarlyInstitutionContext& context);

// One institution's corpus for the fetcher's life: filled once, the works
// and the error of that fill kept, so a failed fill is never repeated. The
// works' compared forms are kept beside them, for the many people of one
// institution that the corpus is scanned for.
struct crossrefCorpusCacheEntry {
  std::once_flag once;
  std::vector<crWork> items;
  std::vector<crPreparedWork> prepared;  // one per item
  std::optional<Error> err;
};

// The works Crossref returns for the institution's name as an affiliation
// (at most 1,000 of the last ten years), fetched once per key and fetcher
// however many workers ask. Errors: "Crossref institution name is empty"
// (nothing cached), "Crossref <name> corpus HTTP <status>", "Crossref <name>
// corpus was empty", the decoding, transport or cancellation error.
Result<std::shared_ptr<const crossrefCorpusCacheEntry>> crossrefCorpusForInstitution(
    Fetcher& fetcher, const scholarlyInstitutionContext& context);

// The works of the person's name at the institution (at most 60), after a
// pacing slot. Errors: "Crossref HTTP <status>", the decoding, transport or
// cancellation error.
Result<std::vector<crWork>> crossrefTargetedWorks(Fetcher& fetcher, const Faculty& person,
                                                  const scholarlyInstitutionContext& context);

// ---- tests only

// The least time between two pacing grants (1 s unless replaced).
void setCrossrefPacingIntervalForTesting(std::chrono::nanoseconds interval);
// Forgets the last grant, as at the start of the process, and restores 1 s.
void resetCrossrefPacingForTesting();

}  // namespace orvanta
