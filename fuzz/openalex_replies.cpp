// OpenAlex replies through the client: works, authors, institutions and the
// paged works of one author.

#include "core/api_keys.hpp"
#include "expertise/openalex_client.hpp"
#include "expertise/openalex_records.hpp"
#include "fuzz_support.hpp"
#include "sources/fetcher.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvanta::fuzz::settleTime();
  // The client sends no request without a key.
  orvanta::setConfiguredKey(orvanta::ApiKey::OpenAlex, "fuzz-key");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  const auto [branch, rest] = fuzz::choose(fuzz::inputText(data, size), 5);
  // The first byte is already cut off, so the body is only what follows it.
  fuzz::answerEveryRequest(std::string(rest));
  Fetcher fetcher;
  // Branches 0 to 3 share this address, because the answer does not depend on it. What differs is
  // the type the reply is decoded into: three lists and one single author.
  const std::string url = openAlexURL("/works", {{"search", "quantum"}});
  switch (branch) {
    case 0: {
      oaWorkList works;
      openAlexGet(fetcher, url, works);
      break;
    }
    case 1: {
      oaAuthorList authors;
      openAlexGet(fetcher, url, authors);
      break;
    }
    case 2: {
      oaInstitutionList institutions;
      openAlexGet(fetcher, url, institutions);
      break;
    }
    case 3: {
      oaAuthor author;
      openAlexGet(fetcher, url, author);
      break;
    }
    // Branch 4 alone. Every page request gets the same body, so a reply that promises more pages
    // is met again on the next one.
    default:
      worksForAuthor(fetcher, "https://openalex.org/A5000000001");
      break;
  }
  return 0;
}
