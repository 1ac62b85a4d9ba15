#pragma once

// The parts of a workbook as the readers see them: only what the imports
// need, everything else in the XML ignored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace orvanta {

struct rawXLSXRichRun {
  std::string Text;
};

// A shared-string item or an inline string: plain text, or rich-text runs.
struct rawXLSXRichText {
  std::string Text;
  std::vector<rawXLSXRichRun> Runs;

  // Text when it is not empty, else the runs' texts joined.
  std::string String() const;
};

struct rawXLSXSharedStrings {
  std::vector<rawXLSXRichText> Items;
};

struct rawXLSXCell {
  std::string Ref;    // attribute r, such as B7
  std::string Type;   // attribute t
  std::string Value;  // text of v
  rawXLSXRichText Inline;
};

// What a cell's type attribute says its value is: a number (no type, or
// "n"), text (a shared or inline string, or a formula's text), TRUE or FALSE
// (written 1 or 0), an error such as #N/A, or an ISO date.
enum class XLSXCellKind { Number, Text, Boolean, Error, Date };

// A cell as a reader uses it (xlsxRowCells): its text, trimmed, and its kind.
struct XLSXCell {
  std::string text;
  XLSXCellKind kind = XLSXCellKind::Number;
};

struct rawXLSXRow {
  std::int64_t R = 0;  // attribute r; 0 when absent
  std::vector<rawXLSXCell> Cells;
};

struct rawXLSXWorksheet {
  std::vector<rawXLSXRow> Rows;
};

struct rawXLSXWorkbookSheet {
  std::string Name;
  std::string RelID;
};

struct rawXLSXWorkbook {
  std::vector<rawXLSXWorkbookSheet> Sheets;
};

struct rawXLSXWorkbookRelationship {
  std::string ID;
  std::string Target;
};

struct rawXLSXWorkbookRelationships {
  std::vector<rawXLSXWorkbookRelationship> Items;
};

// Each parser fails with the XML parser's error, and the worksheet parser also
// with a row number that is not a whole number.
Result<rawXLSXSharedStrings> parseSharedStrings(std::string_view xml);
Result<rawXLSXWorksheet> parseWorksheet(std::string_view xml);
Result<rawXLSXWorkbook> parseWorkbook(std::string_view xml);
Result<rawXLSXWorkbookRelationships> parseWorkbookRelationships(std::string_view xml);

}  // namespace orvanta
