// Opportunity records built from Grants.gov search hits and detail replies.

#include <charconv>
#include <initializer_list>

#include "core/dates.hpp"
#include "core/money.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "sources/grants_gov.hpp"

namespace orvanta {
namespace {


// The first candidate that is not empty after cleaning, cleaned; else empty.
std::string firstCleanText(std::initializer_list<std::string_view> candidates) {
  for (std::string_view c : candidates) {
    if (std::string text = cleanText(c); !text.empty()) return text;
  }
  return "";
}

// A detail's synopsis.agencyName holds the grants contact ("Name\nTitle") in
// live replies and the agency only in some older ones; a line break tells
// them apart.
std::string_view agencyNameUnlessContact(std::string_view name) {
  // The empty view makes firstCleanText move on to the next candidate, so a contact's name never
  // becomes the sponsor.
  return name.find_first_of("\r\n") == std::string_view::npos ? name : std::string_view{};
}

// Older listings carry their lists beside the synopsis rather than in it.
const std::vector<GgDescription>& detailList(const std::vector<GgDescription>& inSynopsis,
                                             const std::vector<GgDescription>& beside) {
  // Returns a reference to one of the two arguments, so both must outlive its use; the callers
  // pass members of one GgDetail.
  return inSynopsis.empty() ? beside : inSynopsis;
}

// Status word and historical flag of a hit's oppStatus.
void setHitStatus(Opportunity& opp, std::string_view oppStatus) {
  // Case and outer blanks do not matter, so " Closed " counts as closed. An empty or unknown
  // status falls through to Open.
  const std::string s = toLowerUnicode(trimSpace(oppStatus));
  if (s == "closed" || s == "archived") {
    opp.Status = s == "closed" ? "Closed" : "Archived";
    opp.Historical = true;
  } else {
    opp.Status = s == "forecasted" ? "Forecasted" : "Open";
  }
}

// An empty deadline leaves NextActionDate and NextActionLabel untouched, so no label is set
// without a date.
void setDeadline(Opportunity& opp, std::string deadline, std::string_view label) {
  opp.FullDeadline = std::move(deadline);
  if (opp.FullDeadline.empty()) return;
  opp.NextActionDate = opp.FullDeadline;
  opp.NextActionLabel = std::string(label);
}

// Identity and provenance shared by both builders: one reference, stamped now.
Opportunity federalRecord(std::string_view id, std::string_view source) {
  // The id is used as given in the ID, the URL and the reference, so a caller must trim it first
  // if it may carry blanks.
  Opportunity opp;
  // grantsGovExternalID relies on this prefix when it has to recover the id from a record without
  // a usable reference.
  opp.ID = "gg-" + std::string(id);
  opp.SourceClass = std::string(kFederalSourceClass);
  opp.URL = grantsGovDetailURL(id);
  // The clock is read once, so LastSeen, FirstSeen and RetrievedAt are equal on a new record.
  opp.LastSeen = nowISO();
  opp.FirstSeen = opp.LastSeen;
  opp.SourceRefs.push_back(SourceRef{.Source = std::string(source),
                                     .SourceClass = std::string(kFederalSourceClass),
                                     .URL = opp.URL,
                                     .ExternalID = std::string(id),
                                     .RetrievedAt = opp.LastSeen});
  return opp;
}

std::string joinDescriptions(const std::vector<GgDescription>& entries) {
  std::string out;
  for (const GgDescription& e : entries) {
    // Compares addresses, not texts, so a later entry that repeats the first one's text still gets
    // its separator. The loop variable must stay a reference for this to work.
    if (&e != &entries.front()) out += "; ";
    out += e.Description;
  }
  return out;
}

// A forecast-only listing states its amounts and count in the forecast.
void setAmounts(Opportunity& opp, const GgDetail& d, bool forecasted) {
  const GgSynopsis& s = d.Synopsis;
  const GgForecast& f = d.Forecast;
  // A posted zero counts as not stated, but only a forecast may fill it: posted 0 and forecast
  // 500000 give 500000 when forecasted, else 0. A posted amount other than zero wins in both
  // cases.
  const auto pick = [forecasted](std::int64_t posted, std::int64_t forecast) {
    return posted == 0 && forecasted ? forecast : posted;
  };
  opp.AwardCeiling = pick(parseMoney(s.AwardCeiling), parseMoney(f.AwardCeiling));
  opp.AwardFloor = pick(parseMoney(s.AwardFloor), parseMoney(f.AwardFloor));
  opp.ProgramFunding = pick(parseMoney(s.EstimatedFunding), parseMoney(f.EstimatedFunding));
  opp.ExpectedAwards =
      pick(grantsGovInteger(s.ExpectedNumberOfAwards), grantsGovInteger(f.ExpectedNumberOfAwards));
}

std::string dateWithFallback(std::string_view posted, std::string_view forecast) {
  // The fallback depends on the normalized result, not the raw text: a posted text that normalizes
  // to nothing also gives way to the forecast's date.
  std::string date = normalizeAPIDate(posted);
  return date.empty() ? normalizeAPIDate(forecast) : date;
}

// The close date: responseDate as the service writes it, else whatever date
// the free-text description names, else the forecast's due date.
std::string detailDeadline(const GgSynopsis& s, const GgForecast& f) {
  if (std::string date = normalizeAPIDate(s.ResponseDate); !date.empty()) return date;
  return dateWithFallback(s.ResponseDateDesc, f.EstimatedApplicationDueDate);
}

}  // namespace

// Strict reading: the whole text must be one integer, else the result is 0. "12" gives 12, while
// "1,250" and "12 awards" give 0; atoiLoose, used for the XML extract, would read 1250 from the
// former.
std::int64_t grantsGovInteger(std::string_view text) {
  // std::from_chars takes a leading minus but no plus, so one plus is removed here.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // ec reports text without a number or a value outside 64 bits; end short of the text's end means
  // that other characters followed the digits.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return v;
}

std::string grantsGovDetailURL(std::string_view id) {
  return serviceURL(Service::GrantsWeb, "/search-results-detail/" + pathEscape(id));
}

// An agency name of blanks only counts as missing. The result refers into the hit and is not
// trimmed, so the hit must outlive it and callers clean it themselves.
const std::string& ggHitAgencyName(const GgHit& hit) {
  return trimSpaceView(hit.AgencyName).empty() ? hit.Agency : hit.AgencyName;
}

Opportunity ggHitToOpportunity(const GgHit& hit) {
  // Trimmed before federalRecord, so that the record's ID, URL and external id all carry the same
  // text.
  const std::string id = trimSpace(hit.ID);
  Opportunity opp = federalRecord(id, "Grants.gov search2 catalog");
  opp.Title = cleanText(hit.Title);
  opp.Sponsor = cleanText(ggHitAgencyName(hit));
  if (opp.Sponsor.empty()) opp.Sponsor = trimSpace(hit.AgencyCode);
  opp.Agency = opp.Sponsor;
  opp.OpportunityType = "Grant / Cooperative Agreement";
  opp.Number = trimSpace(hit.Number);
  setHitStatus(opp, hit.OppStatus);
  opp.PostedDate = normalizeAPIDate(hit.OpenDate);
  setDeadline(opp, normalizeAPIDate(hit.CloseDate), "Full Proposal");
  return opp;
}

Opportunity ggDetailToOpportunity(std::string_view id, const GgDetail& d) {
  const GgSynopsis& s = d.Synopsis;
  const GgForecast& f = d.Forecast;
  // A missing synopsis text is what marks a forecast. The flag decides the status, which
  // description is used and whether forecast amounts may fill in; the dates fall back to the
  // forecast without it.
  const bool forecasted = s.SynopsisDesc.empty();
  Opportunity opp = federalRecord(id, "Grants.gov");
  opp.Title = d.OpportunityTitle.empty() ? "Federal Funding Opportunity" : d.OpportunityTitle;
  // From the most specific source to the least: the bare agency code is used only when no name is
  // left after cleaning.
  opp.Sponsor =
      firstCleanText({s.AgencyDetails.AgencyName, s.TopAgencyDetails.AgencyName,
                      agencyNameUnlessContact(s.AgencyName), f.AgencyName, d.OwningAgencyCode});
  opp.Agency = opp.Sponsor;
  const auto& instruments = detailList(s.FundingInstruments, d.FundingInstruments);
  // Only the first instrument names the type, even when the listing has several.
  opp.OpportunityType = instruments.empty() ? "Grant" : instruments.front().Description;
  opp.Number = d.OpportunityNumber;
  opp.Status = forecasted ? "Forecasted" : "Open";
  opp.Synopsis = cleanText(forecasted ? f.ForecastDesc : s.SynopsisDesc);
  opp.Eligibility = joinDescriptions(detailList(s.ApplicantTypes, d.ApplicantTypes));
  opp.PostedDate = dateWithFallback(s.PostingDate, f.EstimatedPostDate);
  setDeadline(opp, detailDeadline(s, f), "Full proposal");
  setAmounts(opp, d, forecasted);
  return opp;
}

// Finds the Grants.gov id of any record, also one that has references from other sources; empty
// when it has none.
std::string grantsGovExternalID(const Opportunity& opp) {
  for (const SourceRef& ref : opp.SourceRefs) {
    // A substring test, because the builders write different source names, such as "Grants.gov"
    // and "Grants.gov search2 catalog".
    if (toLowerUnicode(ref.Source).find("grants.gov") == std::string::npos) continue;
    if (std::string id = trimSpace(ref.ExternalID); !id.empty()) return id;
  }
  const std::string id = trimSpace(opp.ID);
  // The prefix is tested in lower case but cut from the original text, so "GG-123" gives "123" and
  // the rest keeps its case. A bare "gg-" gives an empty id.
  if (!toLowerUnicode(id).starts_with("gg-")) return "";
  return trimSpace(std::string_view(id).substr(3));
}

}  // namespace orvanta
