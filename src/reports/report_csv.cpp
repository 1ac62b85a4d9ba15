/*
 * Renders the current opportunities as CSV and writes them through a BufferedFile. CSVRows puts in
 * the separators and line ends, while csvTextField guards and quotes the text cells. Write errors
 * are not checked per cell: the file keeps the first one, and finish() returns it at the end.
 */
#include "reports/report_csv.hpp"

#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "reports/report_files.hpp"
#include "reports/report_kinds.hpp"

namespace orvanta {

namespace {

bool startsFormula(std::string_view text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

bool needsQuotes(std::string_view field) {
  // An empty field stays bare, and the return also ensures there is a first character to decode
  // below.
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  // Decodes a whole code point, so that a multi-byte Unicode space at the start is recognised too.
  Utf8Step first = decodeUTF8(field, 0);
  return first.valid && isUnicodeSpace(first.cp);
}

// Doubles inner quotes and wraps the result: a"b becomes "a""b".
std::string quotedField(std::string_view field) {
  std::string out = "\"";
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// The `source` names of the references, trimmed, without repeats, "; ".
std::string sourceNames(const List<SourceRef>& refs) {
  std::vector<std::string> names;
  names.reserve(refs.size());
  for (const SourceRef& ref : refs) names.push_back(ref.Source);
  std::string joined;
  for (const std::string& name : uniqueStrings(names)) {
    if (!joined.empty()) joined += "; ";
    joined += name;
  }
  return joined;
}

// Keeps a reference to the file, which must outlive it. Numbers bypass csvTextField, so a negative
// number gets no apostrophe.
class CSVRows {
 public:
  explicit CSVRows(BufferedFile& file) : file_(file) {}
  CSVRows& text(std::string_view value) { return cell(csvTextField(value)); }
  CSVRows& number(std::int64_t value) { return cell(std::to_string(value)); }
  void end() {
    file_.write("\n");
    first_ = true;
  }

 private:
  CSVRows& cell(const std::string& field) {
    // The comma depends on a flag and not on the content, so an empty first cell still holds its
    // column.
    if (!first_) file_.write(",");
    file_.write(field);
    first_ = false;
    return *this;
  }

  BufferedFile& file_;
  bool first_ = true;
};

void writeRow(CSVRows& rows, const Opportunity& o) {
  const FacultyMatch* top = o.Matches.empty() ? nullptr : &o.Matches.front();
  // The order and number of these twelve cells must match the header list in writeReportCSV.
  rows.text(o.Title)
      .text(o.Sponsor)
      .text(o.Number)
      .number(o.AwardFloor)
      .number(o.AwardCeiling)
      .text(o.NextActionLabel)
      .text(o.NextActionDate)
      .text(top ? std::string_view(top->Name) : std::string_view())
      .number(o.MatchScore)
      .number(o.TeamScore)
      .text(sourceNames(o.SourceRefs))
      .text(o.URL)
      .end();
}

}  // namespace

std::string csvTextField(std::string_view text) {
  // The apostrophe goes in before quoting, so it ends up inside the quotes: =A1,B1 becomes
  // "'=A1,B1".
  std::string field = startsFormula(text) ? "'" + std::string(text) : std::string(text);
  return needsQuotes(field) ? quotedField(field) : field;
}

Status writeReportCSV(const std::string& path, const State& snapshot) {
  auto file = BufferedFile::create(path, 0666);
  if (!file) return Unexpected(file.error());
  CSVRows rows(*file);
  for (std::string_view header :
       {"Opportunity", "Sponsor", "Number", "Award floor", "Award ceiling", "Next action",
        "Next action date", "Top faculty", "Fit score", "Top team score", "Sources", "URL"}) {
    rows.text(header);
  }
  rows.end();
  for (const Opportunity* o : currentReportOpportunities(snapshot)) writeRow(rows, *o);
  return file->finish();
}

}  // namespace orvanta
