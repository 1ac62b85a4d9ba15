#pragma once

// The daily Grants.gov XML database extract: finding the newest dated archive
// (the index page, else dated names on the storage host), unpacking it under
// size caps, reading its synopsis records as a stream, and turning the wanted
// ones into Opportunity records. Nothing here writes the state or logs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

class Fetcher;

// One synopsis record of the extract: the text of each child element of
// OpportunitySynopsisDetail_1_0 with the same local name.
struct GgXMLRecord {
  std::string OpportunityID;
  std::string OpportunityTitle;
  std::string OpportunityNumber;
  std::string AgencyCode;
  std::string AgencyName;
  std::string PostDate;
  std::string CloseDate;
  std::string CloseDateExplanation;
  std::string ArchiveDate;
  std::string Description;
  std::string AdditionalInfoURL;  // element AdditionalInformationURL
  std::string ExpectedNumberOfAwards;
  std::string EstimatedFunding;  // element EstimatedTotalProgramFunding
  std::string AwardCeiling;
  std::string AwardFloor;
};

// Trimmed Grants.gov opportunity ids; an empty set wants every record.
using WantedIDs = std::unordered_set<std::string>;
// An extra filter on decoded records; an empty function accepts all.
using XMLAccept = std::function<bool(const GgXMLRecord&)>;
// Receives the texts of the extract's progress steps.
using ExtractProgress = std::function<void(std::string_view)>;

// A forward-only byte stream: fills buf with at most len bytes and returns
// how many it wrote, 0 at the end, or the failure that stopped it.
using ByteStream = std::function<Result<std::size_t>(char* buf, std::size_t len)>;

// Records read, with the failure that ended the reading early, if any.
struct XMLRecords {
  std::vector<Opportunity> records;
  std::optional<Error> error;
};

// ---- pure helpers

// "MMDDYYYY", "MM/DD/YYYY" or "YYYY-MM-DD" as "YYYY-MM-DD"; any other text
// through normalizeLooseDate.
std::string parseMMDDYYYY(std::string_view text);
// Every ASCII digit of the text in turn, all others skipped ("1,250" gives
// 1250, "5 to 10" gives 510); saturates at the largest 64-bit value.
std::int64_t atoiLoose(std::string_view text);
// The preliminary step the synopsis names, and the next action date and label.
void inferXMLPreliminary(Opportunity& opp);
Opportunity ggXMLToOpportunity(const GgXMLRecord& rec);

// ---- where the extract is

// Absolute dated extract addresses on an index page, newest first.
std::vector<std::string> latestExtractURLs(std::string_view page);
// The dated addresses on the storage host for today and the seven days
// before (local dates), today first.
std::vector<std::string> fallbackExtractURLs();

// Never-empty list of addresses to try, with the index page's failure (the
// list is then the fallback one).
struct ExtractURLs {
  std::vector<std::string> urls;
  std::optional<Error> error;
};
ExtractURLs grantsGovXMLExtractURLs(Fetcher& f);

// ---- reading

// The largest uncompressed XML entry read from an extract. The real file is a
// few hundred megabytes; anything far beyond that is not an extract.
inline constexpr std::uint64_t kExtractEntryLimit = 4ull << 30;

// The most uncompressed XML read from one extract, all entries together: the
// real file is about 306 MiB, and a small archive of many large entries must
// not keep the refresh parsing for minutes.
inline constexpr std::uint64_t kExtractTotalLimit = 1ull << 30;

// Streams the XML and keeps, in file order, the synopsis records whose trimmed
// id is not empty, is wanted and passes accept. A reading failure returns the
// records before it with that failure; so does ctx ending, checked between
// records.
XMLRecords parseGrantsGovXML(const ByteStream& in, const WantedIDs& wanted,
                             const XMLAccept& accept, const Context& ctx = Context::background());

struct ExtractReadOptions {
  Context ctx;  // its end stops the read between records and between blocks
  std::uint64_t entryLimit = kExtractEntryLimit;
  std::uint64_t totalLimit = kExtractTotalLimit;
};

// Every ".xml" entry of a zip archive held in memory, in archive order,
// through parseGrantsGovXML. An entry that cannot be opened, or declares more
// than entryLimit bytes, is skipped; one that turns out longer, or breaks,
// keeps the records read before it. Fails when the bytes are no archive, when
// the entries together pass totalLimit, or when the context ends.
Result<std::vector<Opportunity>> readExtractArchive(std::string_view zip, const WantedIDs& wanted,
                                                    const XMLAccept& accept,
                                                    const ExtractReadOptions& options = {});

// The records of the first address whose archive yields any, de-duplicated
// by fusion, with that address; else no records and the last failure.
struct XMLInventory {
  std::vector<Opportunity> records;
  std::string address;
  std::optional<Error> error;
};
XMLInventory grantsGovXMLInventoryFromURLs(Fetcher& f, std::span<const std::string> addresses,
                                           const WantedIDs& wanted, const XMLAccept& accept,
                                           const ExtractProgress& progress);
XMLInventory grantsGovXMLPostedInventory(Fetcher& f, std::span<const std::string> addresses,
                                         const WantedIDs& wanted, const ExtractProgress& progress);

}  // namespace orvanta
