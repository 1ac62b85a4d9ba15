#include "xlsx/xlsx_writer.hpp"

#include <fmt/format.h>

#include "xlsx/xlsx_parts.hpp"
#include "xlsx/xlsx_worksheet.hpp"

namespace orvanta {

namespace {

// zlib's fastest level: at the default level compression took about two
// thirds of an export's time; level 1 halves that for a package about a
// third larger, which a download on the loopback does not feel.
constexpr int kDeflateLevel = 1;

Status addFixedParts(ZipWriter& zip, const std::vector<xlsxSheetData>& sheets,
                     const xlsxStyleSettings& settings) {
  const std::pair<std::string_view, std::string> parts[] = {
      {"[Content_Types].xml", contentTypesXML(sheets.size())},
      {"_rels/.rels", packageRelsXML()},
      {"docProps/core.xml", corePropsXML()},
      {"docProps/app.xml", appPropsXML(sheets.size())},
      {"xl/workbook.xml", workbookXML(sheets)},
      {"xl/_rels/workbook.xml.rels", workbookRelsXML(sheets.size())},
      {"xl/styles.xml", stylesXML(settings)},
  };
  for (const auto& [name, content] : parts) {
    if (auto st = zip.addEntry(name, content); !st) return st;
  }
  return {};
}

}  // namespace

Status writeXLSX(const ByteSink& sink, const std::vector<xlsxSheetData>& sheets,
                 const xlsxStyleSettings& settings) {
  if (sheets.empty()) return fail("no sheets to export");
  ZipWriter zip(sink, kDeflateLevel);
  if (auto st = addFixedParts(zip, sheets, settings); !st) return st;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    auto st = zip.addEntry(fmt::format("xl/worksheets/sheet{}.xml", i + 1),
                           [&](TextOut& out) { writeWorksheetXML(out, sheets[i]); });
    if (!st) return st;
  }
  return zip.close();
}

Result<std::string> writeXLSXToString(const std::vector<xlsxSheetData>& sheets,
                                      const xlsxStyleSettings& settings) {
  std::string bytes;
  auto sink = [&bytes](std::string_view chunk) -> Status {
    bytes.append(chunk);
    return {};
  };
  if (auto st = writeXLSX(sink, sheets, settings); !st) return Unexpected(st.error());
  return bytes;
}

}  // namespace orvanta
