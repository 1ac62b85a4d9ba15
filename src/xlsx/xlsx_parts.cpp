/*
 * Builds the XML of a workbook package's parts other than the sheets themselves. The parts refer
 * to each other by number: sheet i, counted from 1, has the id rId i in workbookXML,
 * workbookRelsXML leads that id to worksheets/sheet i.xml, and contentTypesXML declares the same
 * file. All of them must therefore be given the same sheet count and order. stylesXML writes the
 * table of cell formats, whose positions are the style numbers that cells carry.
 */
#include "xlsx/xlsx_parts.hpp"

#include <fmt/format.h>

#include <chrono>
#include <map>
#include <set>

#include "core/clock.hpp"
#include "core/text.hpp"
#include "xlsx/xlsx_cells.hpp"

namespace orvanta {

namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// The longest tab name Excel accepts, in characters.
constexpr std::size_t kMaxSheetName = 31;

std::string utcStamp(TimePoint t) {
  using namespace std::chrono;
  // floor rounds down for times before 1970 too, so the time of day never gets negative. 90061.5
  // seconds after the epoch give 1970-01-02T01:01:01Z.
  auto secs = floor<seconds>(t);
  auto day = floor<days>(secs);
  year_month_day ymd{day};
  hh_mm_ss hms{secs - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", int(ymd.year()), unsigned(ymd.month()),
                     unsigned(ymd.day()), hms.hours().count(), hms.minutes().count(),
                     hms.seconds().count());
}

std::string suffixedName(std::string_view base, std::size_t number) {
  std::string suffix = " " + std::to_string(number);
  // The base gives way to the suffix: " 2" leaves it 29 characters, " 10" leaves 28. The suffix is
  // ASCII, so its bytes equal its characters, and even the largest number is shorter than the
  // limit.
  std::string cut(firstChars(base, kMaxSheetName - suffix.size()));
  return safeSheetName(cut + suffix);
}

// The number format, font, fill, border and alignment of one cell format.
struct CellFormat {
  // font, fill and border are zero-based positions in the lists that stylesXML writes. numFmt is
  // an id instead: 164 and 165 are defined there, the others are built into the spreadsheet
  // format.
  int numFmt, font, fill, border;
  std::string_view alignment;
};

// The position of an entry is its xlsxCellStyle value, so both must change together:
// xlsxStyleMoney is 6 and picks the seventh entry, with number format 164. An entry put in the
// middle would restyle every cell that uses a later one.
constexpr CellFormat kCellFormats[] = {
    {0, 0, 0, 0, ""},
    {0, 1, 2, 0, "vertical=\"center\""},
    {0, 2, 0, 0, "vertical=\"center\""},
    {0, 3, 3, 1, "horizontal=\"center\" vertical=\"center\" wrapText=\"1\""},
    {0, 0, 0, 1, "vertical=\"top\" wrapText=\"1\""},
    {3, 0, 0, 1, "horizontal=\"right\" vertical=\"top\""},
    {164, 0, 0, 1, "horizontal=\"right\" vertical=\"top\""},
    {14, 0, 0, 1, "horizontal=\"center\" vertical=\"top\""},
    {165, 0, 0, 1, "horizontal=\"center\" vertical=\"top\""},
    {0, 0, 0, 1, "horizontal=\"center\" vertical=\"top\""},
    {0, 3, 0, 1, "horizontal=\"center\" vertical=\"top\""},
    {1, 0, 0, 1, "horizontal=\"center\" vertical=\"top\""},
};

std::string cellFormatXML(const CellFormat& f) {
  std::string xf =
      fmt::format("<xf numFmtId=\"{}\" fontId=\"{}\" fillId=\"{}\" borderId=\"{}\" xfId=\"0\"",
                  f.numFmt, f.font, f.fill, f.border);
  // Id 0 is the default in each list, so only other ids need their apply flag.
  if (f.numFmt != 0) xf += " applyNumberFormat=\"1\"";
  if (f.font != 0) xf += " applyFont=\"1\"";
  if (f.fill != 0) xf += " applyFill=\"1\"";
  if (f.border != 0) xf += " applyBorder=\"1\"";
  if (f.alignment.empty()) return xf + "/>";
  return xf + fmt::format(" applyAlignment=\"1\"><alignment {}/></xf>", f.alignment);
}

// argb is inserted as it is, so the caller escapes it. In a solid pattern the foreground colour is
// the one that fills the cell.
std::string solidFill(std::string_view argb) {
  return fmt::format(
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"{}\"/><bgColor indexed=\"64\"/>"
      "</patternFill></fill>",
      argb);
}

std::string thinBorder() {
  std::string sides;
  // The schema fixes the order of the sides, with diagonal last.
  for (std::string_view side : {"left", "right", "top", "bottom"}) {
    sides += fmt::format("<{0} style=\"thin\"><color rgb=\"FFE2E5EA\"/></{0}>", side);
  }
  return "<border>" + sides + "<diagonal/></border>";
}

}  // namespace

std::string safeSheetName(std::string_view name) {
  // Cleaning comes before trimming, because a dropped control character can leave a space at the
  // edge. The loop reads a view of cleaned, so it needs to be a named variable.
  std::string cleaned = sanitizeExcelText(name);
  std::string out;
  // Going byte by byte leaves multi-byte characters whole, since the replaced characters are all
  // ASCII.
  for (char c : trimSpaceView(cleaned)) {
    switch (c) {
      case '[':
        out += '(';
        break;
      case ']':
        out += ')';
        break;
      case '*':
      case '?':
        break;
      case '/':
      case '\\':
      case ':':
        out += '-';
        break;
      default:
        out += c;
    }
  }
  // Tested after the removals, so a name such as "*?" also becomes "Sheet".
  if (out.empty()) return "Sheet";
  return std::string(firstChars(out, kMaxSheetName));
}

std::vector<std::string> workbookSheetNames(const std::vector<xlsxSheetData>& sheets) {
  // Keyed by the exact base name and used only to choose the first number to try; whether a name
  // is free is decided by taken.
  std::map<std::string, std::size_t> baseUses;
  std::set<std::string> taken;  // case-folded
  std::vector<std::string> names;
  for (const auto& sheet : sheets) {
    std::string base = safeSheetName(sheet.Name);
    // "Data", "data", "Data" become "Data", "data 2", "Data 3": the second collides once case is
    // folded, and the third starts at 2, finds "data 2" taken and moves on. The loop ends because
    // each number gives a new suffix.
    std::size_t number = ++baseUses[base];
    std::string name = number == 1 ? base : suffixedName(base, number);
    while (taken.contains(toLowerUnicode(name))) name = suffixedName(base, ++number);
    taken.insert(toLowerUnicode(name));
    names.push_back(std::move(name));
  }
  return names;
}

std::string contentTypesXML(std::size_t sheetCount) {
  std::string xml(kDecl);
  xml +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "<Override PartName=\"/docProps/app.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
  // Without its own override a sheet would fall under the plain application/xml default above.
  for (std::size_t i = 1; i <= sheetCount; ++i) {
    xml += fmt::format(
        "<Override PartName=\"/xl/worksheets/sheet{}.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/"
        ">",
        i);
  }
  return xml + "</Types>";
}

std::string packageRelsXML() {
  // These ids belong to the package's relationships and are separate from the rId numbers in
  // workbookRelsXML.
  return std::string(kDecl) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "officeDocument\" "
         "Target=\"xl/workbook.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
         "core-properties\" "
         "Target=\"docProps/core.xml\"/>"
         "<Relationship Id=\"rId3\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "extended-properties\" "
         "Target=\"docProps/app.xml\"/>"
         "</Relationships>";
}

std::string corePropsXML() {
  // Read once, so that created and modified are equal.
  std::string now = utcStamp(clock::now());
  return std::string(kDecl) +
         fmt::format(
             "<cp:coreProperties "
             "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
             "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
             "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
             "<dc:creator>Orvanta</dc:creator><cp:lastModifiedBy>Orvanta</cp:lastModifiedBy>"
             "<dcterms:created xsi:type=\"dcterms:W3CDTF\">{0}</dcterms:created>"
             "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">{0}</dcterms:modified>"
             "</cp:coreProperties>",
             now);
}

std::string appPropsXML(std::size_t sheetCount) {
  return std::string(kDecl) +
         fmt::format(
             "<Properties "
             "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
             "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
             "<Application>Orvanta</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</"
             "ScaleCrop>"
             "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
             "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant>"
             "<vt:variant><vt:i4>{}</vt:i4></vt:variant></vt:vector></HeadingPairs></Properties>",
             sheetCount);
}

std::string workbookXML(const std::vector<xlsxSheetData>& sheets) {
  std::string xml(kDecl);
  xml +=
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<bookViews><workbookView/></bookViews><sheets>";
  // Named all at once, since each name depends on those before it.
  std::vector<std::string> names = workbookSheetNames(sheets);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // safeSheetName leaves characters such as & and quotes in place, so the name still needs
    // escaping.
    xml += fmt::format("<sheet name=\"{}\" sheetId=\"{}\" r:id=\"rId{}\"/>", xmlEsc(names[i]),
                       i + 1, i + 1);
  }
  return xml + "</sheets></workbook>";
}

std::string workbookRelsXML(std::size_t sheetCount) {
  std::string xml(kDecl);
  xml += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 1; i <= sheetCount; ++i) {
    xml += fmt::format(
        "<Relationship Id=\"rId{0}\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet{0}.xml\"/>",
        i);
  }
  // The styles take the first id after the sheets: with three sheets that is rId4. A lower one
  // would clash with a sheet.
  xml += fmt::format(
      "<Relationship Id=\"rId{}\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>",
      sheetCount + 1);
  return xml + "</Relationships>";
}

std::string stylesXML(const xlsxStyleSettings& settings) {
  std::string xml(kDecl);
  // Ids below 164 are reserved for built-in number formats. The counts of formats, fonts, fills
  // and borders here are written by hand and must follow any entry added.
  xml +=
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"$#,##0;[Red]-$#,##0\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"m/d/yyyy h:mm AM/PM\"/></numFmts>"
      "<fonts count=\"4\">"
      "<font><sz val=\"10\"/><color rgb=\"FF1F2937\"/><name val=\"Aptos\"/><family "
      "val=\"2\"/></font>"
      "<font><b/><sz val=\"16\"/><color rgb=\"FFFFFFFF\"/><name val=\"Aptos Display\"/></font>"
      "<font><i/><sz val=\"9\"/><color rgb=\"FF6B7280\"/><name val=\"Aptos\"/></font>";
  // Font 3, used by the header and score styles.
  xml += fmt::format("<font><b/><sz val=\"10\"/><color rgb=\"{}\"/><name val=\"Aptos\"/></font>",
                     xmlEsc(settings.PrimaryColor));
  // Spreadsheets reserve fills 0 and 1 for none and gray125, so the two colours start at 2:
  // primary behind the title, secondary behind the header.
  xml +=
      "</fonts><fills count=\"4\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill>";
  xml += solidFill(xmlEsc(settings.PrimaryColor)) + solidFill(xmlEsc(settings.SecondaryColor));
  xml += "</fills><borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border>";
  xml += thinBorder();
  xml +=
      "</borders><cellStyleXfs count=\"1\">"
      "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  xml += fmt::format("<cellXfs count=\"{}\">", std::size(kCellFormats));
  // Written in table order, as a cell's style number is a position in this list.
  for (const auto& f : kCellFormats) xml += cellFormatXML(f);
  xml +=
      "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
      "</cellStyles></styleSheet>";
  return xml;
}

}  // namespace orvanta
