#pragma once

// The single-person verification job: one person checked against OpenAlex,
// Crossref or both, the outcomes recorded on the person's profile and the
// roster-wide task lists kept current for that person.

#include <string_view>

#include "core/error.hpp"

namespace orvanta {

struct App;
class Fetcher;

// Starts the job for the person with exactly this id unless a job is
// running; true when it started (also for an unknown id, which the job then
// reports). The mode is normalised here. The caller must not hold mu.
bool startValidateAuthor(App& app, std::string_view personID, std::string_view mode);

// The job's body: the provider steps without a lock, then the outcomes
// published onto the live person. Errors: "faculty not found", a provider
// failure ("verification completed with provider failure: ..."), or the
// storage error of the save.
Status validateFacultyAuthor(App& app, Fetcher& fetcher, std::string_view personID,
                             std::string_view mode);

}  // namespace orvanta
