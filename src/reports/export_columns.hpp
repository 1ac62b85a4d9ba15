#pragma once

// The column-descriptor form of every export sheet: each column is written
// once as its header, kind, width and value getter, so the header row and
// the data rows cannot drift apart.

#include <cstddef>
#include <cstdint>
#include <memory>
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
  xlsxSheetData sheet{.Name = std::move(name), .Title = std::move(title), .Meta = std::move(meta)};
  sheet.Columns.reserve(columns.size());
  for (const auto& c : columns) sheet.Columns.push_back({std::string(c.header), c.kind, c.width});
  return sheet;
}

// Gives sheet its data rows as a row source: forEachRow(visit) calls visit
// with each row view in order and stops as soon as visit returns false; count
// is the number of rows it makes. A row's cells exist only while it is being
// written, so whatever the row views read must outlive the writing.
template <class Row, class ForEachRow>
void streamExportRows(xlsxSheetData& sheet, std::span<const ExportColumn<Row>> columns,
                      std::size_t count, ForEachRow forEachRow) {
  sheet.Source.Count = count;
  sheet.Source.Walk = [columns, forEachRow](const xlsxRowSink& sink) {
    xlsxRow cells;
    cells.reserve(columns.size());
    forEachRow([&](const Row& row) {
      cells.clear();
      for (const auto& c : columns) cells.push_back(c.value(row));
      return sink(cells);
    });
  };
}

// The records a streamed sheet walks, shared by the sheets of one workbook.
template <class T>
using SharedRecords = std::shared_ptr<const std::vector<const T*>>;

// Every record of a list, in stored order, for the streamed sheets to walk.
template <class T, class Records>
SharedRecords<T> allRecords(const Records& records) {
  auto all = std::make_shared<std::vector<const T*>>();
  all->reserve(records.size());
  for (const T& record : records) all->push_back(&record);
  return all;
}

// The row view of a record that is its own row view.
template <class T>
const T& itself(const T& record) {
  return record;
}

// One streamed row per record, in list order; toRow makes the row view.
template <class Row, class T, class ToRow>
void streamRecordRows(xlsxSheetData& sheet, std::span<const ExportColumn<Row>> columns,
                      SharedRecords<T> records, ToRow toRow) {
  std::size_t count = records->size();
  streamExportRows(sheet, columns, count, [records, toRow](auto&& visit) {
    for (const T* record : *records) {
      if (!visit(toRow(*record))) return;
    }
  });
}

// One streamed row per detail record: parents in list order, each parent's
// details(parent) in stored order, toRow(parent, detail) the row view.
template <class Row, class T, class Details, class ToRow>
void streamDetailRows(xlsxSheetData& sheet, std::span<const ExportColumn<Row>> columns,
                      SharedRecords<T> parents, Details details, ToRow toRow) {
  std::size_t count = 0;
  for (const T* parent : *parents) count += details(*parent).size();
  streamExportRows(sheet, columns, count, [parents, details, toRow](auto&& visit) {
    for (const T* parent : *parents) {
      for (const auto& detail : details(*parent)) {
        if (!visit(toRow(*parent, detail))) return;
      }
    }
  });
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
  xlsxSheetData sheet{.Name = std::move(name),
                      .Title = std::move(title),
                      .Meta = std::move(meta),
                      .Columns = {label, value}};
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
