#pragma once

// What an opportunity record means beyond its members: the words its text
// members take, how collectors name records, and when two references to a
// source are the same.

#include <string>
#include <string_view>

#include "refresh/opportunity_records.hpp"

namespace orvanta {

// Status words the collectors write; any status that opportunityIsClosedRecord
// reads as closed makes a record closed.
inline constexpr std::string_view kStatusOpen = "Open";
inline constexpr std::string_view kStatusForecasted = "Forecasted";
inline constexpr std::string_view kStatusClosed = "Closed";
inline constexpr std::string_view kStatusArchived = "Archived";

// Source classes: the class of the source health row of the stream.
inline constexpr std::string_view kClassFederal = "Federal";
inline constexpr std::string_view kClassFederalRD = "Federal R&D";
inline constexpr std::string_view kClassFoundation = "Foundation";
inline constexpr std::string_view kClassCorporate = "Corporate";
inline constexpr std::string_view kClassState = "State";
inline constexpr std::string_view kClassLocalSignal = "Local research signal";

// The `source` of a reference for the built-in streams; direct and Board
// sources use the name of their source health row.
inline constexpr std::string_view kSourceNSFDirect = "NSF Direct";
inline constexpr std::string_view kSourceGrantsGov = "Grants.gov";
inline constexpr std::string_view kSourceGrantsGovSearch = "Grants.gov search2 catalog";
inline constexpr std::string_view kSourceGrantsGovXML = "Grants.gov XML extract";

// Why a duplicate was joined to a record; the first reason stays for good.
inline constexpr std::string_view kReasonSameNumber = "same solicitation/opportunity number";
inline constexpr std::string_view kReasonSameURL = "same official URL";
inline constexpr std::string_view kReasonTitleMatch =
    "high-confidence sponsor/title/deadline match";

// Outcomes of verifying one record against its source.
inline constexpr std::string_view kVerified = "VERIFIED";
inline constexpr std::string_view kCheckNeeded = "CHECK NEEDED";

// Record ids by collector kind. Stored states and every outside reference
// (signals, the matching baseline, routes) rely on these exact forms, and a
// record keeps its id for good.
std::string nsfOpportunityID(std::string_view number, std::string_view title);
std::string grantsGovOpportunityID(std::string_view opportunityID);
std::string directOpportunityID(std::string_view sourceID, std::string_view url,
                                std::string_view title);

// Two references are one when source, URL and external id are all equal,
// compared exactly; an absent external id equals another absent one.
bool sameSourceRef(const SourceRef& a, const SourceRef& b);

}  // namespace orvanta
