/*
 * Writes one worksheet part as XML into a TextOut, front to back, in the element order the
 * spreadsheet format prescribes: head, column widths, rows, then filter, merges and page setup.
 * The extent and widths come before the rows, so writeWorksheetXML takes the row count first and
 * writeCols samples rows ahead of the main pass. A streamed sheet may therefore be walked twice.
 * Columns and their letters are worked out once and passed to the steps that need them.
 */
#include "xlsx/xlsx_worksheet.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "core/text.hpp"
#include "xlsx/xlsx_cells.hpp"
#include "xlsx/xlsx_values.hpp"

namespace orvanta {

namespace {

// Bounds both the rows writeCols gathers and the rows autoColumnWidth reads, so passing a longer
// table does not change the widths.
constexpr std::size_t kWidthSampleRows = 200;

// The extent of the sheet: its last column's letters and last row.
struct SheetExtent {
  std::string lastColumn;
  std::size_t lastRow;
};

void writeHead(TextOut& out, const SheetExtent& extent) {
  out.put(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">");
  out.put(fmt::format("<dimension ref=\"A1:{}{}\"/>", extent.lastColumn, extent.lastRow));
  // The split at 3 and the cell A4 rest on writeTopRows filling exactly rows 1 to 3; a change
  // there also touches the A3 filter, the count + 3 extent and the k + 4 row number.
  out.put(
      "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"3\" topLeftCell=\"A4\" "
      "activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" "
      "activeCell=\"A4\" sqref=\"A4\"/></sheetView></sheetViews>"
      "<sheetFormatPr defaultRowHeight=\"15\"/>");
}

bool anyAutoWidth(const std::vector<xlsxColumn>& columns) {
  return std::ranges::any_of(columns, [](const xlsxColumn& c) { return c.Width <= 0; });
}

void writeCols(TextOut& out, const std::vector<xlsxColumn>& columns, const xlsxSheetData& sheet) {
  // Only the first rows decide automatic widths (a streamed sheet makes them
  // once more when it is written).
  std::vector<xlsxRow> rows;
  // When every column has a set width the sample is skipped, and a streamed sheet is walked only
  // once.
  if (anyAutoWidth(columns)) rows = sheetRows(sheet, kWidthSampleRows);
  out.put("<cols>");
  for (std::size_t i = 0; i < columns.size(); ++i) {
    double width = columns[i].Width > 0 ? columns[i].Width : autoColumnWidth(columns[i], i, rows);
    out.put(fmt::format("<col min=\"{0}\" max=\"{0}\" width=\"{1:.1f}\" customWidth=\"1\"/>", i + 1,
                        width));
  }
  out.put("</cols>");
}

void writeTopRows(TextOut& out, const xlsxSheetData& sheet, const std::vector<xlsxColumn>& columns,
                  const std::vector<std::string>& letters) {
  out.put("<row r=\"1\" ht=\"25\" customHeight=\"1\">");
  appendStringCell(out, "A1", sheet.Title, xlsxStyleTitle);
  out.put("</row><row r=\"2\" ht=\"18\" customHeight=\"1\">");
  appendStringCell(out, "A2", sheet.Meta, xlsxStyleNote);
  out.put("</row><row r=\"3\" ht=\"30\" customHeight=\"1\">");
  for (std::size_t i = 0; i < columns.size(); ++i) {
    appendStringCell(out, letters[i] + "3", columns[i].Header, xlsxStyleHeader);
  }
  out.put("</row>");
}

void writeDataRow(TextOut& out, std::size_t rowNumber, const xlsxRow& row,
                  const std::vector<xlsxColumn>& columns, const std::vector<std::string>& letters) {
  std::string number = std::to_string(rowNumber);
  out.put("<row r=\"");
  out.put(number);
  out.put("\">");
  std::string ref;
  // Values beyond the last column are dropped, and a short row leaves its remaining cells
  // unwritten.
  std::size_t n = std::min(row.size(), columns.size());
  for (std::size_t i = 0; i < n; ++i) {
    // A gap does not shift later cells, because each one names its place: with the second value
    // absent, row 7 holds A7 and then C7.
    if (row[i].absent()) continue;
    ref.assign(letters[i]).append(number);
    appendDataCell(out, ref, row[i], columns[i].Format);
  }
  out.put("</row>");
}

void writeTail(TextOut& out, const SheetExtent& extent, std::size_t columnCount) {
  out.put(fmt::format("<autoFilter ref=\"A3:{}{}\"/>", extent.lastColumn, extent.lastRow));
  // A merge needs at least two cells, so a one-column sheet leaves its title and note unmerged.
  if (columnCount >= 2) {
    out.put(fmt::format(
        "<mergeCells count=\"2\"><mergeCell ref=\"A1:{0}1\"/><mergeCell ref=\"A2:{0}2\"/>"
        "</mergeCells>",
        extent.lastColumn));
  }
  out.put(
      "<pageMargins left=\"0.25\" right=\"0.25\" top=\"0.5\" bottom=\"0.5\" header=\"0.2\" "
      "footer=\"0.2\"/><pageSetup orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\"/>"
      "</worksheet>");
}

}  // namespace

std::vector<xlsxColumn> effectiveColumns(const xlsxSheetData& sheet) {
  if (!sheet.Columns.empty()) return sheet.Columns;
  // writeWorksheetXML relies on this list never being empty when it takes letters.back().
  return {xlsxColumn{.Header = "Data", .Format = xlsxText, .Width = 24}};
}

std::size_t sheetRowCount(const xlsxSheetData& sheet) {
  return sheet.Source.Walk ? sheet.Source.Count : sheet.Rows.size();
}

void forEachSheetRow(const xlsxSheetData& sheet, const xlsxRowSink& sink) {
  // A set Walk wins over Rows, as in sheetRowCount; the two must choose alike, or the announced
  // extent would not match the rows written.
  if (sheet.Source.Walk) return sheet.Source.Walk(sink);
  for (const xlsxRow& row : sheet.Rows) {
    if (!sink(row)) return;
  }
}

std::vector<xlsxRow> sheetRows(const xlsxSheetData& sheet, std::size_t limit) {
  std::vector<xlsxRow> rows;
  // The sink below stores a row before it compares, so a limit of 0 would otherwise still return
  // one row.
  if (limit == 0) return rows;
  forEachSheetRow(sheet, [&](const xlsxRow& row) {
    rows.push_back(row);
    return rows.size() < limit;
  });
  return rows;
}

double autoColumnWidth(const xlsxColumn& column, std::size_t index,
                       const std::vector<xlsxRow>& rows) {
  std::size_t width = column.Header.size() + 2;
  std::size_t sample = std::min(rows.size(), kWidthSampleRows);
  for (std::size_t r = 0; r < sample; ++r) {
    if (index >= rows[r].size() || rows[r][index].absent()) continue;
    width = std::max(width, countChars(valueText(rows[r][index])));
  }
  std::size_t cap = column.Format == xlsxText ? 60 : 42;
  // The cap applies first, then the floor of 10, then the extra 1: header "Name" counts 6 and
  // gives 11 with short values, a 17-character value gives 18, and an 80-character one in a text
  // column 61.
  return static_cast<double>(std::max<std::size_t>(std::min(width, cap), 10) + 1);
}

void writeWorksheetXML(TextOut& out, const xlsxSheetData& sheet) {
  std::vector<xlsxColumn> columns = effectiveColumns(sheet);
  std::vector<std::string> letters;
  for (std::size_t i = 1; i <= columns.size(); ++i) letters.push_back(columnLetters(int(i)));
  std::size_t count = sheetRowCount(sheet);
  // Three top rows precede the data, so 10 rows in 4 columns end at D13.
  SheetExtent extent{letters.back(), count + 3};

  writeHead(out, extent);
  writeCols(out, columns, sheet);
  out.put("<sheetData>");
  writeTopRows(out, sheet, columns, letters);
  // A source that makes more rows than it announced is cut at its count, so
  // the dimension and filter ranges stay true.
  std::size_t k = 0;
  forEachSheetRow(sheet, [&](const xlsxRow& row) {
    // The return below cannot replace this test: with a count of 0 the first row arrives before
    // any answer was given, and a source might go on after false.
    if (k == count || out.failed()) return false;
    writeDataRow(out, k + 4, row, columns, letters);
    return ++k < count && !out.failed();
  });
  out.put("</sheetData>");
  writeTail(out, extent, columns.size());
}

std::string worksheetXML(const xlsxSheetData& sheet) {
  TextOut out;
  writeWorksheetXML(out, sheet);
  return out.take();
}

}  // namespace orvanta
