#pragma once

// Outside readers of written workbooks: python3-openpyxl and LibreOffice.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace orvanta::export_test {

// What a python3 script prints (standard output and error) when it reads
// the workbooks named by sys.argv[1:], in the order given.
inline std::string runOnWorkbooks(const std::vector<std::string>& workbooks,
                                  const std::string& script) {
  test_support::TempDir dir;
  std::string books;
  for (std::size_t i = 0; i < workbooks.size(); ++i) {
    auto book = dir.path() / ("book" + std::to_string(i) + ".xlsx");
    test_support::writeFile(book, workbooks[i]);
    books += " " + book.string();
  }
  auto scriptFile = dir.path() / "read.py";
  test_support::writeFile(scriptFile, script);
  auto out = dir.path() / "out.txt";
  std::string command =
      "/usr/bin/python3 " + scriptFile.string() + books + " > " + out.string() + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << test_support::readFile(out);
  return test_support::readFile(out);
}

// Each sheet as openpyxl reads it: its name, then one JSON line per row from
// the header row on, empty cells left out.
inline std::string readWithOpenpyxl(const std::string& workbook) {
  return runOnWorkbooks(
      {workbook},
      "import json, sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "for ws in wb.worksheets:\n"
      "    print('#', ws.title)\n"
      "    for row in ws.iter_rows(min_row=3, values_only=True):\n"
      "        print(json.dumps([v for v in row if v is not None], default=str))\n");
}

// Converts every workbook (named by its file stem) to CSV of its first sheet
// in one LibreOffice run; returns the CSV texts in the order given.
inline std::vector<std::string> convertWithLibreOffice(
    const std::vector<std::pair<std::string, std::string>>& namedWorkbooks) {
  test_support::TempDir dir;
  std::string files;
  for (const auto& [name, bytes] : namedWorkbooks) {
    auto book = dir.path() / (name + ".xlsx");
    test_support::writeFile(book, bytes);
    files += " " + book.string();
  }
  auto log = dir.path() / "soffice.log";
  std::string command = "soffice --headless -env:UserInstallation=file://" +
                        (dir.path() / "profile").string() +
                        " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir " +
                        (dir.path() / "csv").string() + files + " > " + log.string() + " 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << test_support::readFile(log);
  std::vector<std::string> csv;
  for (const auto& named : namedWorkbooks) {
    csv.push_back(test_support::readFile(dir.path() / "csv" / (named.first + ".csv")));
  }
  return csv;
}

}  // namespace orvanta::export_test
