#pragma once

// Builds and edits zip archives for reader tests: packages with chosen parts,
// lying size declarations and broken compressed streams.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta::testing_zip {

using Parts = std::vector<std::pair<std::string, std::string>>;

std::string buildZip(const Parts& parts);

// One entry of the central directory, as stored.
struct CentralEntry {
  std::string name;
  std::uint16_t flags = 0, method = 0, time = 0, date = 0, extraLength = 0;
  std::uint32_t crc = 0, compressedSize = 0, size = 0, localOffset = 0;
  std::size_t at = 0;  // offset of the central header
};
std::vector<CentralEntry> centralEntries(const std::string& zip);

// Rewrites the uncompressed size the central directory declares for name.
void setDeclaredSize(std::string& zip, std::string_view name, std::uint32_t size);
// Points the central directory entry `name` at the stored data of `source`,
// declaring `declaredSize` bytes for it: two names, one stream of data.
void shareEntryData(std::string& zip, std::string_view name, std::string_view source,
                    std::uint32_t declaredSize);
// Makes the entry's Deflate stream start with an invalid block type.
void corruptStream(std::string& zip, std::string_view name);

// A workbook package: the sheets listed in xl/workbook.xml with the given
// relationship targets, the parts as given, and shared strings when any.
struct WorkbookFixture {
  struct Sheet {
    std::string name;
    std::string target;  // relationship target; empty leaves the relationship out
  };
  std::vector<Sheet> sheets;
  Parts parts;                   // extra parts such as "xl/worksheets/sheet1.xml"
  std::string sharedStringsXml;  // empty: no shared-strings part

  std::string build() const;
};

// A worksheet part holding the given rows' XML inside sheetData.
std::string worksheetPart(std::string_view rowsXml);

}  // namespace orvanta::testing_zip
