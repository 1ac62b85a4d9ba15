#pragma once

// Sponsored-projects workbooks for tests: annual tabs of inline-text cells
// with the header in the first row, built straight into a package.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::spa_test {

struct Tab {
  std::string name;
  std::vector<std::vector<std::string>> rows;  // the first row is the header
  // 0: the tab has a part of its own; n: it is listed on the part of tab n
  // (counted from 1), and its rows are not written.
  std::size_t partOf = 0;
};

std::string buildWorkbook(const std::vector<Tab>& tabs);

// A cell value that buildWorkbook writes as a cell of another type than
// inline text: its type attribute ("" for a number, "b" for TRUE/FALSE, "e"
// for an error, "str" for a formula's text) and the text of its value.
std::string typedCell(std::string_view type, std::string_view value);

// The usual header, with the layout's headers as people write them.
std::vector<std::string> standardHeader();

// A valid data row in standardHeader order: the given fields (by column
// name, such as "awardid" or "new") over sensible defaults for the year.
std::vector<std::string> dataRow(const std::map<std::string, std::string>& fields);

}  // namespace orvanta::spa_test
