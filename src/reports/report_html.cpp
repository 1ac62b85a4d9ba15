/*
 * Assembles a report as one HTML string and supplies the building blocks that the report bodies
 * share. reportHTML looks up the kind, writes the head, title and meta line, and lets renderBody
 * pick the body function for that kind. Helpers append to the caller's string in document order,
 * so a tag opened by one statement must be closed by a later one. Text from the state passes
 * through appendEscaped, while markup and the style sheet are added as they are.
 */
#include "reports/report_html.hpp"

#include <fmt/format.h>

#include "core/dates.hpp"
#include "core/money.hpp"
#include "core/router.hpp"
#include "core/text.hpp"
#include "reports/export_workbook.hpp"
#include "reports/report_html_parts.hpp"
#include "reports/report_kinds.hpp"

namespace orvanta {

namespace report_html {

void appendEscaped(std::string& out, std::string_view text) { out += htmlEscape(text); }

// The limit counts bytes after trimming, and the ellipsis comes on top of it. Callers cut first
// and escape afterwards, so a cut cannot land inside an entity such as &amp;.
std::string trimmedCut(std::string_view text, std::size_t maxBytes) {
  std::string_view trimmed = trimSpaceView(text);
  if (trimmed.size() <= maxBytes) return std::string(trimmed);
  return cutToBytes(trimmed, maxBytes) + "…";
}

// The space after the span separates neighbouring tags and gives the line a place to wrap.
void tag(std::string& out, std::string_view text) {
  out += "<span class=\"tag\">";
  appendEscaped(out, text);
  out += "</span> ";
}

// The name is escaped, but the score is an integer and needs no escaping. The inner span gives the
// number the bold score style within the tag.
void scoreTag(std::string& out, std::string_view name, std::int64_t score) {
  out += "<span class=\"tag\">";
  appendEscaped(out, name);
  out += " · <span class=\"score\">" + std::to_string(score) + "</span></span> ";
}

void mutedLine(std::string& out, std::string_view text) {
  out += "<p class=\"muted\">";
  appendEscaped(out, text);
  out += "</p>\n";
}

// The level goes into the markup unescaped, so it must be a fixed element name such as "h2" and
// not text from the state.
void heading(std::string& out, std::string_view level, std::string_view text) {
  out += fmt::format("<{}>", level);
  appendEscaped(out, text);
  out += fmt::format("</{}>\n", level);
}

void statGrid(std::string& out, const std::vector<StatBox>& stats) {
  out += "<div class=\"grid\">\n";
  for (const StatBox& box : stats) {
    // A box with a detail line gets the extra class "named", for which the style sheet reduces the
    // figure from 28px to 18px.
    out += box.detail.empty() ? "<div class=\"stat\"><b>" : "<div class=\"stat named\"><b>";
    appendEscaped(out, box.figure);
    out += "</b><span>";
    appendEscaped(out, box.label);
    out += "</span>";
    if (!box.detail.empty()) {
      out += "<small>";
      appendEscaped(out, box.detail);
      out += "</small>";
    }
    out += "</div>\n";
  }
  out += "</div>\n";
}

// Falls back to the id itself when no department has it, so the report still shows something for
// an unknown id.
std::string departmentName(const State& snapshot, std::string_view id) {
  for (const Department& d : snapshot.Departments) {
    if (d.ID == id) return d.Name;
  }
  return std::string(id);
}

}  // namespace report_html

namespace {

using namespace report_html;

constexpr std::size_t kSynopsisBytes = 700;
constexpr std::size_t kCardFacultyTags = 6;

// Embedded in the document, so a saved report needs no other file for its looks. The class names
// must match those written by the helpers here and by the report bodies. The break-inside rules
// ask the printer not to split a card across pages.
constexpr std::string_view kStyle = R"(<style>
body{font-family:"Segoe UI",Arial,sans-serif;margin:36px;color:#1f1f2e;line-height:1.4}
h1,h2,h3{color:#4b2e83}
h1{margin-bottom:4px}
.sub{color:#666;margin-top:0}
.card{border:1px solid #d9d4e6;border-radius:8px;padding:12px 16px;margin:12px 0;break-inside:avoid;page-break-inside:avoid;overflow-wrap:anywhere}
.tag{display:inline-block;background:#eceaf1;color:#333;border-radius:10px;padding:2px 8px;margin:2px 4px 2px 0;font-size:12px}
.score{font-weight:bold;color:#4b2e83}
.money{font-weight:bold}
.muted{color:#6b6b7b}
.grid{display:grid;grid-template-columns:repeat(4,1fr);gap:12px;margin:12px 0}
.stat{border:1px solid #d9d4e6;border-radius:8px;padding:12px;overflow-wrap:anywhere}
.stat b{display:block;font-size:28px;color:#4b2e83}
.stat.named b{font-size:18px}
.stat small{display:block;margin-top:6px;color:#6b6b7b;font-size:12px}
.warn{color:#b7791f}
.team{margin-left:24px}
@media print{body{margin:0.4in}}
</style>
)";

// A range needs both ends above zero: a floor of 100,000 and a ceiling of 500,000 give two labels
// joined by a dash. In the other cases the ceiling alone is passed to moneyLabel.
std::string amountLabel(const Opportunity& o) {
  if (o.AwardFloor > 0 && o.AwardCeiling > 0) {
    return moneyLabel(o.AwardFloor) + "–" + moneyLabel(o.AwardCeiling);
  }
  return moneyLabel(o.AwardCeiling);
}

void writeCardTags(std::string& out, const Opportunity& o) {
  out += "<div>";
  if (!o.Sponsor.empty()) tag(out, o.Sponsor);
  if (!o.OpportunityType.empty()) tag(out, o.OpportunityType);
  // A single source adds no tag; two references give "Seen in 2 streams".
  if (o.SourceRefs.size() > 1) tag(out, fmt::format("Seen in {} streams", o.SourceRefs.size()));
  out += "</div>\n";
}

void writeCardFigures(std::string& out, const Opportunity& o) {
  out += "<p><span class=\"money\">";
  appendEscaped(out, amountLabel(o));
  out += "</span> · ";
  // The rolling flag goes along with the date, so countdown can word an opportunity without a
  // fixed deadline differently.
  appendEscaped(out, countdown(o.NextActionDate, o.Rolling));
  out += fmt::format(" · <span class=\"score\">Top fit {} / Team {}</span></p>\n", o.MatchScore,
                     o.TeamScore);
}

// Needs at least one match, because front() on an empty list is undefined; writeOppCard checks
// this. Up to six matches become tags, while the evidence line describes the first one alone.
void writeCardFaculty(std::string& out, const Opportunity& o) {
  out += "<p>Faculty: ";
  for (std::size_t i = 0; i < o.Matches.size() && i < kCardFacultyTags; ++i) {
    scoreTag(out, o.Matches[i].Name, o.Matches[i].Score);
  }
  out += "</p>\n";
  const FacultyMatch& m = o.Matches.front();
  mutedLine(out,
            fmt::format("Top-match evidence: best paper {} · publication breadth {} · "
                        "topics {} · recent evidence {} · QRU profile {} · confidence {} · "
                        "percentile {}",
                        m.PublicationMax, m.PublicationBreadth, m.TopicAlignment, m.RecentEvidence,
                        m.DeclaredAlignment, m.Confidence, m.RankPercentile));
}

void renderBody(std::string& out, ReportBody body, const State& snapshot) {
  // There is no default case, so a compiler with switch warnings on can point out a newly added
  // ReportBody value that has no renderer.
  switch (body) {
    case ReportBody::Executive:
      return renderExecutive(out, snapshot);
    case ReportBody::Portfolio:
      return renderPortfolio(out, snapshot);
    case ReportBody::FacultyDigest:
      return renderFacultyDigest(out, snapshot);
    case ReportBody::DepartmentPortfolio:
      return renderDepartmentPortfolio(out, snapshot);
    case ReportBody::CrossDepartment:
      return renderCrossDepartment(out, snapshot);
    case ReportBody::Deadlines:
      return renderDeadlines(out, snapshot);
    case ReportBody::News:
      return renderNews(out, snapshot);
    case ReportBody::Coverage:
      return renderCoverage(out, snapshot);
    case ReportBody::Methodology:
      return renderMatchingMethodology(out, snapshot);
  }
}

}  // namespace

void writeOppCard(std::string& out, const Opportunity& o) {
  out += "<div class=\"card\">\n";
  heading(out, "h3", o.Title);
  writeCardTags(out, o);
  writeCardFigures(out, o);
  if (o.PreliminaryRequired) {
    out += "<p><b>";
    appendEscaped(out, o.PreliminaryType);
    out += ":</b> ";
    appendEscaped(out, o.PreliminaryDeadline);
    out += "</p>\n";
  }
  // This check protects writeCardFaculty, which reads the first match without testing.
  if (!o.Matches.empty()) writeCardFaculty(out, o);
  mutedLine(out, trimmedCut(o.Synopsis, kSynopsisBytes));
  out += "</div>\n";
}

std::string reportHTML(std::string_view kind, const State& snapshot, TimePoint now) {
  // The row supplies both the title and the body, so the two cannot disagree. The title is used
  // twice, in the head and as the h1.
  const ReportKind& row = reportKind(kind);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  appendEscaped(out, row.title);
  out += "</title>\n";
  out += kStyle;
  out += "</head>\n<body>\n";
  heading(out, "h1", row.title);
  out += "<p class=\"sub\">";
  appendEscaped(out, exportMetaLine(now));
  out += "</p>\n";
  // The body functions write just the inner content; the body element is opened above and closed
  // below.
  renderBody(out, row.body, snapshot);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace orvanta
