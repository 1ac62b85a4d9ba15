/*
 * Builds small .xlsx packages in memory, so that tests can import workbooks without keeping binary
 * files. The column table gives both the header texts and the order in which a row's named fields
 * are laid out. Rows of strings become sheet XML, one part per tab, and the zip writer appends
 * each part to the string that is returned. A typed cell travels through the same rows as a string
 * with two marks in it, which are taken apart again when the cell is written.
 */
#include "funding/spa_fixture.hpp"

#include <gtest/gtest.h>

#include "xlsx/zip_writer.hpp"

namespace orvanta::spa_test {

namespace {

// Header and data rows are both made by walking this list, so a column added or moved here shifts
// both alike. The first text is what the sheet shows, the second the key that dataRow takes.
const std::vector<std::pair<std::string, std::string>>& columns() {
  static const std::vector<std::pair<std::string, std::string>> kColumns = {
      {"Cost Center Hierarchy", "hierarchy"},
      {"CC ID", "ccid"},
      {"Cost Center Name", "ccname"},
      {"QRU_ID", "qruid"},
      {"Workday_ID", "workdayid"},
      {"Investigator", "investigator"},
      {"Investigator Type", "investigatortype"},
      {"Email", "email"},
      {"Sponsor Type", "sponsortype"},
      {"Sponsor Name", "sponsor"},
      {"Prime Sponsor", "primesponsor"},
      {"CFDA", "cfda"},
      {"Award Name", "awardname"},
      {"Proposal ID", "proposalid"},
      {"GG Record", "ggrecord"},
      {"Task", "task"},
      {"Award ID", "awardid"},
      {"Grant ID", "grantid"},
      {"Credit", "credit"},
      {"Internal", "internal"},
      {"New", "new"},
      {"Continuing", "continuing"},
      {"Cumulative", "cumulative"},
      {"Month", "month"},
      {"Budget_Date", "budgetdate"},
  };
  return kColumns;
}

// The quote is escaped too because tab names go into an attribute.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string columnLetters(std::size_t i) {
  std::string letters;
  // Letters count from 1 with no zero digit, hence the n - 1. Index 25 gives Z; index 26 starts at
  // n = 27, which puts down A and leaves n = 1, which puts another A before it: AA.
  for (std::size_t n = i + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters;
}

// Control characters that XML 1.0 does not allow in text, so an ordinary cell value has no reason
// to contain them.
constexpr char kTypeMark = '\x1e', kValueMark = '\x1f';

std::string cellXML(const std::string& ref, const std::string& value) {
  if (value.starts_with(kTypeMark)) {
    // For the type "b" and the value "1" the second mark is at index 2, so the type is the one
    // character from index 1 and the value starts at index 3.
    const std::size_t split = value.find(kValueMark);
    const std::string type = value.substr(1, split - 1);
    return "<c r=\"" + ref + "\"" + (type.empty() ? "" : " t=\"" + type + "\"") + "><v>" +
           escaped(value.substr(split + 1)) + "</v></c>";
  }
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + escaped(value) + "</t></is></c>";
}

std::string sheetXML(const Tab& tab) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  for (std::size_t r = 0; r < tab.rows.size(); ++r) {
    std::string n = std::to_string(r + 1);
    xml += "<row r=\"" + n + "\">";
    for (std::size_t c = 0; c < tab.rows[r].size(); ++c) {
      // An empty value writes no cell at all. The cells after it keep their columns, since each
      // names its own reference.
      if (tab.rows[r][c].empty()) continue;
      xml += cellXML(columnLetters(c) + n, tab.rows[r][c]);
    }
    xml += "</row>";
  }
  return xml + "</sheetData></worksheet>";
}

}  // namespace

std::string buildWorkbook(const std::vector<Tab>& tabs) {
  std::string book =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::string out;
  // The writer's sink refers to out, so out is declared before it and outlives it.
  ZipWriter zip([&out](std::string_view bytes) -> Status {
    out.append(bytes);
    return {};
  });
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    std::string id = std::to_string(i + 1);
    book += "<sheet name=\"" + escaped(tabs[i].name) + "\" sheetId=\"" + id + "\" r:id=\"rId" + id +
            "\"/>";
    // With partOf 1 the tab still gets its own name and relationship id, but its target is
    // worksheets/sheet1.xml, the same part as the first tab's.
    const std::string part = tabs[i].partOf ? std::to_string(tabs[i].partOf) : id;
    rels += "<Relationship Id=\"rId" + id +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "worksheet\" Target=\"worksheets/sheet" +
            part + ".xml\"/>";
    if (tabs[i].partOf) continue;
    EXPECT_TRUE(zip.addEntry("xl/worksheets/sheet" + id + ".xml", sheetXML(tabs[i])));
  }
  EXPECT_TRUE(zip.addEntry("xl/workbook.xml", book + "</sheets></workbook>"));
  EXPECT_TRUE(zip.addEntry("xl/_rels/workbook.xml.rels", rels + "</Relationships>"));
  // Closing comes before the return, so that whatever the writer adds at the end is in the string.
  EXPECT_TRUE(zip.close());
  return out;
}

std::string typedCell(std::string_view type, std::string_view value) {
  return std::string(1, kTypeMark) + std::string(type) + kValueMark + std::string(value);
}

std::vector<std::string> standardHeader() {
  std::vector<std::string> header;
  for (const auto& [text, name] : columns()) header.push_back(text);
  return header;
}

std::vector<std::string> dataRow(const std::map<std::string, std::string>& fields) {
  std::map<std::string, std::string> values = {
      {"hierarchy", "College of Engineering"},
      {"ccid", "CC00175"},
      {"ccname", "Computer Science"},
      {"investigator", "Smith, Jane A."},
      {"investigatortype", "PI"},
      {"email", "jsmith@qru.edu"},
      {"sponsortype", "Federal"},
      {"sponsor", "National Science Foundation"},
      {"awardname", "Alpha"},
      {"proposalid", "P-1"},
      {"awardid", "A-1"},
      {"grantid", "G-1"},
      {"credit", "100"},
      {"new", "100"},
      {"continuing", "50"},
      {"cumulative", "150"},
      {"month", "July"},
      {"budgetdate", ""},
  };
  // The given fields replace defaults, and an empty text blanks one. A key that is not in the
  // column list is stored but never laid out, so a misspelt name changes nothing in the row.
  for (const auto& [k, v] : fields) values[k] = v;
  std::vector<std::string> row;
  // A column without a default, such as "qruid" or "task", comes out as an empty string here and
  // so as no cell in the sheet.
  for (const auto& [text, name] : columns()) row.push_back(values[name]);
  return row;
}

}  // namespace orvanta::spa_test
