#pragma once

// The OpenAlex service: the keyed request with its retries, one author's
// recent works, bare ids and the no-match error the providers share.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "expertise/openalex_records.hpp"

namespace orvanta {

class Fetcher;

// "OpenAlex API key required": no key in the fetcher or the settings.
Error errOpenAlexKeyRequired();
// "author no match", of the kind every error from authorNoMatchError keeps.
Error errAuthorNoMatch();

// "author no match: <provider> · <person> · <detail>"; a blank detail says no
// author identity met the confidence threshold.
Error authorNoMatchError(std::string_view provider, std::string_view personName,
                         std::string_view detail);

// The last path segment of an OpenAlex identifier ("https://openalex.org/A1"
// gives "A1"); a bare id is returned as it is.
std::string oaID(std::string_view id);

// The OpenAlex URL of a path with a query of the pairs (keys sorted).
std::string openAlexURL(std::string_view path,
                        std::vector<std::pair<std::string, std::string>> query);

// GETs an OpenAlex URL with the key (the fetcher's, else the configured one)
// as its api_key, up to three attempts for transport errors, 429 and 5xx,
// and decodes the JSON reply into target. Errors: "OpenAlex API key
// required", "OpenAlex HTTP <status>", "OpenAlex JSON: <cause>" or the
// transport error; none of them holds the URL's query.
Status openAlexGet(Fetcher& fetcher, std::string_view url, oaWorkList& target);
Status openAlexGet(Fetcher& fetcher, std::string_view url, oaAuthorList& target);
Status openAlexGet(Fetcher& fetcher, std::string_view url, oaInstitutionList& target);
Status openAlexGet(Fetcher& fetcher, std::string_view url, oaAuthor& target);

// The author's works of the last ten calendar years, newest first, at most
// 100 (the first page only).
Result<std::vector<oaWork>> worksForAuthor(Fetcher& fetcher, std::string_view authorID);

// ---- tests only

// The wait between attempts: returns false when the context ended it early.
// Replacing it lets tests see the waits without sleeping; an empty function
// restores the real wait.
using OpenAlexWait = std::function<bool(const Context&, std::chrono::nanoseconds)>;
void setOpenAlexWaitForTesting(OpenAlexWait wait);

}  // namespace orvanta
