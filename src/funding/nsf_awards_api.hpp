#pragma once

// The NSF awards service: its reply, its service notifications, the pager
// and the three kinds of question the ledger asks (an institution's awards,
// a person's awards as PI, as co-PI).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "funding/loose_json.hpp"

namespace orvanta {

class Fetcher;
struct Faculty;

// The reply's "response" member. Award objects stay loosely typed.
struct nsfAwardAPIResponse {
  std::int64_t TotalCount = 0;
  // Whether the reply said how many awards match: some replies come without
  // their metadata.
  bool HasTotalCount = false;
  // Whether the reply held its "response" and, in it, a list of awards: a
  // reply without them (a maintenance page's {}) says nothing about awards.
  bool HasResponse = false;
  bool HasAwardList = false;
  std::vector<LooseValue> Awards;
  // The serviceNotification value as compact JSON; empty when absent.
  std::string ServiceNotification;
};

Result<nsfAwardAPIResponse> decodeNSFAwardAPIResponse(std::string_view body);

// The error a service notification reports; none for an absent or empty one.
// Takes the notification as compact JSON.
std::optional<Error> nsfServiceError(std::string_view notificationJSON);

// Query keys and their values, sent with keys in byte order.
using NSFQuery = std::map<std::string, std::vector<std::string>>;
using NSFProgress = std::function<void(int done, int total)>;

// The awards service URL of a query.
std::string nsfAwardsURL(const NSFQuery& query);

struct NSFPages {
  std::vector<LooseValue> awards;  // what was read, also on failure
  std::int64_t total = 0;
  std::optional<Error> error;
};

// The award members the ledger reads, asked for by name: without them the
// service sends its default set, which has no dates, programme, abstract,
// PI e-mail or co-PIs.
inline constexpr std::string_view kNSFLedgerPrintFields =
    "id,title,pdPIName,piFirstName,piLastName,piEmail,coPDPI,awardeeName,awardeeCity,"
    "awardeeStateCode,date,startDate,expDate,estimatedTotalAmt,fundsObligatedAmt,"
    "fundProgramName,program,abstractText";

// Reads every page of a query, 25 a page, up to the service's 3,000-result
// display cap. A query without printFields asks for the ledger's members.
// A reply without its response or award list fails the page. Without a total
// in the reply (or a total of 0 while awards come), pages are read while they
// come back full; full pages up to the cap fail the query as a total above
// the cap does. Awards are counted once each: a page that brings no award
// not already received before the total is reached fails the query as a
// shortfall, as does reaching the cap or the page bound short of the total.
NSFPages fetchNSFAwardPages(Fetcher& fetcher, const NSFQuery& query,
                            const NSFProgress& progress = nullptr);

// The award id, else a digest of title, PI, start date and awardee.
std::string nsfRecordKey(const LooseValue& award);

// The awards naming the person as PI (co-PI). Names of fewer than two words
// make no request.
Result<std::vector<LooseValue>> fetchNSFPrimaryPIForFaculty(Fetcher& fetcher,
                                                            const Faculty& person);
Result<std::vector<LooseValue>> fetchNSFCoPIForFaculty(Fetcher& fetcher, const Faculty& person);

struct NSFAwardsOrError {
  std::vector<LooseValue> awards;
  std::optional<Error> error;  // a cancellation comes without awards
};

// The awards an institution received since 2007, asked in four-year windows
// up to the local clock's year; failed windows keep what they read and
// become the error.
NSFAwardsOrError fetchNSFRecipientHistory(Fetcher& fetcher, std::string_view institutionName,
                                          const NSFProgress& progress = nullptr);

// The windows of the recipient history for a current year: first and last
// year of each.
std::vector<std::pair<int, int>> nsfRecipientWindows(int currentYear);

}  // namespace orvanta
