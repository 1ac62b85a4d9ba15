#pragma once

// The column-descriptor form of every export sheet: each column is written
// once as its header, kind, width and value getter, so the header row and
// the data rows cannot drift apart.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xlsx/xlsx_sheet.hpp"

namespace orvanta {

// Row is the small view record a sheet's rows are built from (for example a
// match together with its opportunity and the lookup).
template <class Row>
struct ExportColumn {
  std::string_view header;
  xlsxFormat kind;
  double width;
  xlsxValue (*value)(const Row&);
};

// The value getter of a column of a sheet whose row view type is named R in
// the enclosing scope: CELL(r.Title).
#define EXPORT_CELL(expr) [](const R& r) { return xlsxValue(expr); }

// A sheet with its name, title, meta and header row, and no data rows.
template <class Row>
xlsxSheetData exportSheet(std::string name, std::string title, std::string meta,
                          std::span<const ExportColumn<Row>> columns) {
  xlsxSheetData sheet{std::move(name), std::move(title), std::move(meta), {}, {}};
  sheet.Columns.reserve(columns.size());
  for (const auto& c : columns) sheet.Columns.push_back({std::string(c.header), c.kind, c.width});
  return sheet;
}

// A label and its value written as text.
struct MetricRow {
  std::string label;
  std::string value;
};

// A two-column sheet of labelled values: every value sits in a text column,
// so whole numbers appear there as their decimal text.
inline xlsxSheetData metricSheet(std::string name, std::string title, std::string meta,
                                 xlsxColumn label, xlsxColumn value, std::vector<MetricRow> rows) {
  xlsxSheetData sheet{std::move(name), std::move(title), std::move(meta), {label, value}, {}};
  sheet.Rows.reserve(rows.size());
  for (MetricRow& row : rows) {
    sheet.Rows.push_back({xlsxValue(std::move(row.label)), xlsxValue(std::move(row.value))});
  }
  return sheet;
}

template <class Row>
void appendExportRow(xlsxSheetData& sheet, std::span<const ExportColumn<Row>> columns,
                     const Row& row) {
  xlsxRow& cells = sheet.Rows.emplace_back();
  cells.reserve(columns.size());
  for (const auto& c : columns) cells.push_back(c.value(row));
}

// A sheet with one row per record, in stored order; toRow makes the row view
// of a record.
template <class Row, std::size_t N, class Records, class ToRow>
xlsxSheetData listSheet(std::string name, std::string title, std::string meta,
                        const ExportColumn<Row> (&table)[N], const Records& records, ToRow toRow) {
  std::span<const ExportColumn<Row>> columns(table);
  xlsxSheetData sheet = exportSheet(std::move(name), std::move(title), std::move(meta), columns);
  sheet.Rows.reserve(records.size());
  for (const auto& record : records) appendExportRow(sheet, columns, toRow(record));
  return sheet;
}

// The same where each record is its own row view.
template <class Row, std::size_t N, class Records>
xlsxSheetData listSheet(std::string name, std::string title, std::string meta,
                        const ExportColumn<Row> (&table)[N], const Records& records) {
  return listSheet(std::move(name), std::move(title), std::move(meta), table, records,
                   [](const Row& record) -> const Row& { return record; });
}

// The number of entries of a list, as a whole-number cell wants it.
template <class List>
std::int64_t countOf(const List& list) {
  return static_cast<std::int64_t>(list.size());
}

// The entries in stored order with "; " between them.
template <class List, class Text>
std::string joinEach(const List& list, Text text) {
  std::string out;
  bool first = true;
  for (const auto& entry : list) {
    if (!first) out += "; ";
    first = false;
    out += text(entry);
  }
  return out;
}

template <class List>
std::string joinSemicolon(const List& list) {
  return joinEach(list, [](const std::string& s) -> const std::string& { return s; });
}

}  // namespace orvanta
