/*
 * Builds the calendar text in memory and leaves writing it to the caller. deadlineICS picks the
 * opportunities and adds one event for each, all with the same stamp. Free text is escaped first
 * and folded afterwards, because escaping adds bytes that the line limit has to count.
 */
#include "reports/report_ics.hpp"

#include <fmt/format.h>

#include <ctime>

#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/url.hpp"
#include "reports/report_kinds.hpp"

namespace orvanta {

namespace {

constexpr std::size_t kMaxLineOctets = 75;

// UTF-8 continuation bytes have the top bits 10. In "é" (C3 A9) the mask turns A9 into 80, a
// continuation, and C3 into C0, a first byte.
bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// "20261214T060509Z".
std::string utcStamp(TimePoint t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&secs, &utc);
  // tm counts years from 1900 and months from 0, hence the two additions.
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// The URL as a URI value: only http(s) URLs without blanks or control
// characters; bytes beyond ASCII percent-encoded. Empty when unusable.
std::string calendarURL(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // A blank or control character rejects the whole URL before parsing; a line break let through
    // would end the content line early.
    if (b <= 0x20 || b == 0x7F) return "";
  }
  auto url = parseURL(text);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) return "";
  return urlString(*url);
}

// Appends one content line, folded so that no physical line exceeds 75 octets
// and no UTF-8 character is split, and its CR LF.
void appendFoldedICSLine(std::string& out, std::string_view line) {
  std::size_t limit = kMaxLineOctets;
  while (line.size() > limit) {
    // line[cut] is the first byte of the next piece and exists because the line is longer than the
    // limit. If it is a continuation byte, the cut moves back to the start of its character. A
    // plain line of 200 octets becomes pieces of 75, 74 and 51.
    std::size_t cut = limit;
    while (cut > 0 && continuationByte(line[cut])) --cut;
    if (cut == 0) cut = limit;  // not UTF-8 at all: cut where the limit is
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    limit = kMaxLineOctets - 1;  // the leading blank counts
  }
  out.append(line);
  out += "\r\n";
}

void appendEvent(std::string& out, const Opportunity& o, const CivilDate& date,
                 const std::string& stamp) {
  out += "BEGIN:VEVENT\r\n";
  appendFoldedICSLine(out, "UID:" + stableID({o.ID, o.NextActionDate}) + "@orvanta");
  out += "DTSTAMP:" + stamp + "\r\n";
  out += fmt::format("DTSTART;VALUE=DATE:{:04}{:02}{:02}\r\n", date.year, date.month, date.day);
  appendFoldedICSLine(out, "SUMMARY:" + icsEscape(o.NextActionLabel + " — " + o.Title));
  appendFoldedICSLine(out, "DESCRIPTION:" + icsEscape(o.Sponsor + " | " + o.URL));
  // Not passed through icsEscape: the value is a URI, not TEXT, and backslashes would alter it.
  if (std::string url = calendarURL(o.URL); !url.empty()) appendFoldedICSLine(out, "URL:" + url);
  out += "END:VEVENT\r\n";
}

}  // namespace

std::string icsEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case ';':
        out += "\\;";
        break;
      case ',':
        out += "\\,";
        break;
      case '\r':
        // Takes the LF together with its CR, so that the pair gives one "\n" and not two.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "\\n";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and every
        // non-ASCII character would be dropped.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) break;
        out.push_back(c);
    }
  }
  return out;
}

std::string deadlineICS(const State& snapshot, TimePoint now) {
  std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvanta//EN\r\n";
  const std::string stamp = utcStamp(now);
  for (const Opportunity* o : currentReportOpportunities(snapshot)) {
    if (o->Rolling || o->NextActionDate.empty()) continue;
    if (auto date = deadlineDate(o->NextActionDate)) appendEvent(out, *o, *date, stamp);
  }
  out += "END:VCALENDAR\r\n";
  return out;
}

}  // namespace orvanta
