/*
 * Reads one funding page by phrase and pattern search and builds an Opportunity from it.
 * parseNSFPage needs the raw HTML only for the first h1; the other page fields come from the
 * tag-free text, many of them from a section cut out between known headings. A missing part leaves
 * its field empty or at a default, and only a missing title rejects the page. Whether the page is
 * current or archived is decided by two separate tests that do not touch the record. Nothing but
 * the compiled constant patterns is shared between calls, so pages can be read in parallel.
 */
#include "sources/nsf_page.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/money.hpp"
#include "core/text.hpp"
#include "core/url.hpp"

namespace orvanta {
namespace {

constexpr size_t kPageSynopsisBytes = 3000;

std::string_view sv(const re2::StringPiece& p) { return std::string_view(p.data(), p.size()); }

// A decimal integer of digits only; nullopt when it does not fit.
std::optional<std::int64_t> readCount(std::string_view digits) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// The award section, or the whole text when the page has none.
std::string awardSection(std::string_view text) {
  std::string section =
      textBetween(text, "Award Information", {"Eligibility Information", "Proposal Preparation"});
  return section.empty() ? std::string(text) : section;
}

std::string firstFutureDate(std::string_view text) {
  auto dates = futureDateStrings(text);
  return dates.empty() ? std::string() : dates.front();
}

// Falls back to the first line that starts with "NSF " when the h1 is missing or cleans to
// nothing. An empty result makes parseNSFPage return nullopt.
std::string pageTitle(std::string_view html, std::string_view text) {
  std::string title = extractH1(html);
  if (!title.empty()) return title;
  for (std::string_view line : splitLines(text)) {
    std::string t = trimSpace(line);
    if (t.starts_with("NSF ")) return t;
  }
  return {};
}

// The document number with its blank runs reduced to single blanks.
std::string documentNumber(std::string_view title, std::string_view text) {
  static const RE2 re(R"((?i)\b((?:NSF|PD)\s*\d{2}-[A-Z0-9]+)\b)");
  // The title goes first because PartialMatch takes the leftmost match, so a number in the title
  // wins over numbers of other documents cited in the body. The match points into haystack, which
  // must stay alive while it is read.
  std::string haystack = std::string(title) + "\n" + std::string(text);
  re2::StringPiece m;
  if (!RE2::PartialMatch(haystack, re, &m)) return {};
  std::string out;
  bool blank = false;
  for (char c : sv(m)) {
    bool space = c == ' ' || (c >= '\t' && c <= '\r');
    if (space) {
      blank = true;
      continue;
    }
    // A run of blanks is written as one, and only when another character follows: "NSF", three
    // blanks and "24-501" become "NSF 24-501", while "NSF24-501" stays as it is.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string documentType(std::string_view text) {
  // The order of this list decides, not the position on the page: a text naming both a Program
  // Solicitation and a Dear Colleague Letter is typed as a solicitation.
  for (std::string_view type : {"Program Solicitation", "Program Description",
                                "Dear Colleague Letter", "Broad Agency Announcement"})
    if (text.contains(type)) return std::string(type);
  return "NSF Funding Opportunity";
}

std::string synopsis(std::string_view text) {
  std::string s = textBetween(text, "Synopsis of Program:",
                              {"Proposal Preparation", "Award Information",
                               "Eligibility Information", "Program Description"});
  if (s.empty())
    s = textBetween(text, "Dear Colleague:", {"Sincerely", "Contacts", "Organization(s)"});
  return cutToBytes(s, kPageSynopsisBytes);
}

std::string postedDate(std::string_view text) {
  // The blanks after the colon may include a line break, so a date on the line below "Posted:" is
  // found as well; the capture stops at the end of that line.
  static const RE2 re(R"((?i)Posted:\s*([^\n]+))");
  re2::StringPiece m;
  if (!RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re, &m)) return {};
  return normalizeLooseDate(sv(m));
}

struct FullDeadline {
  std::string date;
  bool rolling = false;
};

FullDeadline fullDeadline(std::string_view text) {
  std::string block =
      textBetween(text, "Full Proposal Deadline",
                  {"TABLE OF CONTENTS", "Proposal Preparation Instructions", "Award Information"});
  std::string l = toLowerUnicode(block);
  // The two results are independent: a block can give a date and be rolling, or give neither.
  return {firstFutureDate(block),
          l.contains("accepted anytime") || l.contains("accepted any time")};
}

struct Preliminary {
  std::string type;
  bool required = false;
  std::string deadline;
};

// The first preliminary step the page asks for; steps it says are not
// required are passed over but name the type when nothing else is found.
Preliminary preliminaryStep(std::string_view text) {
  Preliminary p;
  // Markers are tried in this order, whatever their order on the page. If the preliminary proposal
  // is "not required" but a letter of intent is asked for, the type becomes "Letter of Intent Due
  // Date" and required is true. If every step found is "not required", the last one found names
  // the type.
  for (std::string_view marker : {"Preliminary Proposal Due Date", "Letter of Intent Due Date",
                                  "Concept Paper", "White Paper"}) {
    std::string section = textBetween(
        text, marker,
        {"Full Proposal Deadline", "TABLE OF CONTENTS", "Proposal Preparation Instructions"});
    if (section.empty()) continue;
    p.type = marker;
    if (toLowerUnicode(section).contains("not required")) {
      p.required = false;
      continue;
    }
    p.required = true;
    p.deadline = firstFutureDate(section);
    break;
  }
  return p;
}

}  // namespace

bool isNSFCurrentOpportunity(std::string_view plainText) {
  std::string l = toLowerUnicode(plainText);
  if (containsAny(l, {"active funding opportunity", "proposals accepted anytime",
                      "proposals accepted any time", "full proposal accepted anytime"}))
    return true;
  // A heading alone is not enough, since it can stay on a page whose deadline has passed. The date
  // may stand anywhere in the text, not just under the heading.
  return containsAny(l, {"upcoming due date", "full proposal deadline"}) &&
         !futureDateStrings(plainText).empty();
}

bool isNSFArchivedOpportunity(std::string_view plainText) {
  return containsAny(toLowerUnicode(plainText),
                     {"status: archived", "archived funding opportunity",
                      "this document has been archived", "status archived"});
}

std::optional<Opportunity> parseNSFPage(std::string_view pageURL, std::string_view html,
                                        std::string_view plainText) {
  std::string title = pageTitle(html, plainText);
  if (title.empty()) return std::nullopt;
  std::string number = documentNumber(title, plainText);
  FullDeadline full = fullDeadline(plainText);
  Preliminary pre = preliminaryStep(plainText);
  AwardMoney money = extractMoneyFromNSF(plainText);
  // Read once so that FirstSeen, LastSeen and the source reference carry the same time.
  std::string now = nowISO();

  Opportunity o;
  // The address plays no part in the ID, so a document reached under two addresses keeps one ID as
  // long as its number and title agree.
  o.ID = "nsf-" + stableID({std::string_view(number), std::string_view(title)});
  o.Title = title;
  o.Sponsor = "U.S. National Science Foundation";
  o.Agency = "NSF";
  o.SourceClass = "Federal";
  o.OpportunityType = documentType(plainText);
  o.Number = number;
  o.Status = "Open";
  o.URL = std::string(pageURL);
  o.Synopsis = synopsis(plainText);
  o.Directorate = extractDirectorates(plainText);
  o.PostedDate = postedDate(plainText);
  o.FullDeadline = full.date;
  o.Rolling = full.rolling;
  o.PreliminaryType = pre.type;
  o.PreliminaryRequired = pre.required;
  o.PreliminaryDeadline = pre.deadline;
  // A required preliminary step with a known date comes before the full proposal. Otherwise a
  // rolling page gets a label but no action date, even if FullDeadline holds one, and other pages
  // take the full deadline, which may be empty.
  if (pre.required && !pre.deadline.empty()) {
    o.NextActionDate = pre.deadline;
    o.NextActionLabel = pre.type;
  } else if (full.rolling) {
    o.NextActionLabel = "Proposals accepted anytime";
  } else {
    o.NextActionDate = full.date;
    o.NextActionLabel = "Full proposal";
  }
  o.AwardFloor = money.floor;
  o.AwardCeiling = money.ceiling;
  o.ProgramFunding = money.programFunding;
  o.ExpectedAwards = extractExpectedAwards(plainText);
  o.FirstSeen = now;
  o.LastSeen = now;
  o.SourceRefs.push_back(SourceRef{"NSF Direct", "Federal", o.URL, number, now});
  return o;
}

std::string extractH1(std::string_view html) {
  static const RE2 re(R"((?is)<h1[^>]*>(.*?)</h1>)");
  re2::StringPiece m;
  if (!RE2::PartialMatch(re2::StringPiece(html.data(), html.size()), re, &m)) return {};
  return cleanText(sv(m));
}

std::string extractDirectorates(std::string_view plainText) {
  std::vector<std::string> lines;
  for (std::string_view line : splitLines(plainText)) {
    // The limit counts lines before repeats are removed, so five lines with one repeat give four
    // names.
    if (lines.size() == 5) break;
    std::string t = trimSpace(line);
    if (t.starts_with("Directorate for ") || t.starts_with("Office of ")) lines.push_back(t);
  }
  std::string joined;
  for (const std::string& d : uniqueStrings(lines)) {
    if (!joined.empty()) joined += "; ";
    joined += d;
  }
  return joined;
}

AwardMoney extractMoneyFromNSF(std::string_view plainText) {
  static const RE2 re(R"(\$\s*([0-9][0-9,]*(?:\.[0-9]+)?)(?:\s*([KkMmBb])\b)?)");
  std::vector<std::int64_t> awards, programme;
  std::string section = awardSection(plainText);
  for (std::string_view line : splitLines(section)) {
    // The wording of a line sorts all its amounts together. "Anticipated funding: $9,000,000"
    // counts as programme money, while "Awards of $300,000 to $600,000" gives the floor 300,000
    // and the ceiling 600,000.
    bool total = containsAny(toLowerUnicode(line),
                             {"total", "program funding", "available", "anticipated funding"});
    re2::StringPiece rest(line.data(), line.size()), amount, suffix;
    while (RE2::FindAndConsume(&rest, re, &amount, &suffix)) {
      std::int64_t v = parseMoney(std::string(sv(amount)) + std::string(sv(suffix)));
      if (v <= 1000) continue;
      (total ? programme : awards).push_back(v);
    }
  }
  AwardMoney m;
  if (!awards.empty()) m.ceiling = *std::max_element(awards.begin(), awards.end());
  // A single amount is taken as the ceiling and leaves the floor at 0.
  if (awards.size() >= 2) m.floor = *std::min_element(awards.begin(), awards.end());
  if (!programme.empty()) m.programFunding = *std::max_element(programme.begin(), programme.end());
  return m;
}

std::int64_t extractExpectedAwards(std::string_view plainText) {
  static const RE2 re(
      R"((?i)(?:estimated|anticipated|expected)(?: number of)? awards?[^0-9]{0,30}(\d+)(?:\s*(?:to|-|–)\s*(\d+))?)");
  std::string section = awardSection(plainText);
  re2::StringPiece first, second;
  if (!RE2::PartialMatch(section, re, &first, &second)) return 0;
  std::int64_t n = readCount(sv(first)).value_or(0);
  if (!second.empty()) {
    auto upper = readCount(sv(second));
    // The second number replaces only a smaller first one: "8 to 12" gives 12, and "12 to 8" stays
    // 12.
    if (upper && *upper > n) n = *upper;
  }
  return n;
}

std::string normalizeLooseDate(std::string_view text) {
  if (text.empty()) return {};
  std::string future = firstFutureDate(text);
  if (!future.empty()) return future;
  // With no upcoming date found, the whole trimmed text is tried as one date, which is how a past
  // posting date gets through.
  auto d = parseCivilDate(trimSpace(text));
  return d ? d->iso() : std::string();
}

bool isSameHost(std::string_view a, std::string_view b) {
  auto ua = parseURL(a);
  auto ub = parseURL(b);
  if (!ua || !ub) return false;
  auto hostPort = [](const URL& u) {
    return asciiLower(u.host) + (u.port.empty() ? "" : ":" + u.port);
  };
  // Scheme and path play no part in the comparison.
  return hostPort(*ua) == hostPort(*ub);
}

}  // namespace orvanta
