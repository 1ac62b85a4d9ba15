#pragma once

// The in-memory description of a sheet that every workbook caller builds and
// writeXLSX turns into a worksheet part.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvanta {

// How a column's values are written. Values outside the enumeration are
// written as text.
enum xlsxFormat : int {
  xlsxText = 0,
  xlsxInteger = 1,
  xlsxNumber = 2,
  xlsxMoney = 3,
  xlsxDate = 4,
  xlsxDateTime = 5,
  xlsxScore = 6,
  xlsxYesNo = 7,
};

// One cell value: text, an integer, a floating-point number, a boolean, or
// absent (no cell is written).
struct xlsxValue {
  using Storage =
      std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, double, float, bool>;
  Storage v;

  xlsxValue() = default;
  xlsxValue(std::string s) : v(std::move(s)) {}
  xlsxValue(std::string_view s) : v(std::string(s)) {}
  xlsxValue(const char* s) : v(std::string(s)) {}
  xlsxValue(bool b) : v(b) {}
  xlsxValue(double d) : v(d) {}
  xlsxValue(float f) : v(f) {}
  template <std::signed_integral T>
  requires(!std::same_as<T, bool>) xlsxValue(T i) : v(static_cast<std::int64_t>(i)) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) xlsxValue(T u) : v(static_cast<std::uint64_t>(u)) {}

  bool absent() const { return std::holds_alternative<std::monostate>(v); }
};

using xlsxRow = std::vector<xlsxValue>;

struct xlsxColumn {
  std::string Header;
  xlsxFormat Format = xlsxText;
  // In character widths; 0 or less asks for an automatic width.
  double Width = 0;
};

// Takes one data row while a sheet is written; false asks the source to stop.
using xlsxRowSink = std::function<bool(const xlsxRow&)>;

// Data rows made one at a time while the sheet is written, so a large sheet
// never holds all its cells at once. Walk hands exactly Count rows to the
// sink in order (fewer when the sink asks it to stop); it may be walked more
// than once (the automatic widths read the first rows ahead of the rest), and
// whatever it reads must outlive the writing.
struct xlsxRowSource {
  std::size_t Count = 0;
  std::function<void(const xlsxRowSink&)> Walk{};
};

struct xlsxSheetData {
  std::string Name{};
  std::string Title{};
  std::string Meta{};
  // An empty list is written as one text column headed "Data".
  std::vector<xlsxColumn> Columns{};
  // The data rows as a whole table, or (when Source.Walk is set, with Rows
  // left empty) produced by Source while the sheet is written.
  std::vector<xlsxRow> Rows{};
  xlsxRowSource Source{};
};

// The two brand colours (ARGB) that the stylesheet uses for the title band,
// the header fill and accent text.
struct xlsxStyleSettings {
  std::string PrimaryColor = "FF4A2C82";
  std::string SecondaryColor = "FFF2C14E";
};

}  // namespace orvanta
