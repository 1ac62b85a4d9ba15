/*
 * Writes archives into memory with the program's own ZipWriter, then damages them by overwriting
 * bytes in place. An edit looks its entry up by name in the central directory, which is parsed
 * afresh each time, and patches the bytes at the offsets found there. No edit changes the
 * archive's length, so the remaining offsets stay valid and edits can follow one another. Workbook
 * packages are composed as XML text first and go through the same builder.
 */
#include "support/zip_fixture.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "xlsx/zip_writer.hpp"

namespace orvanta::testing_zip {

namespace {

// Zip numbers are stored low byte first, so the loop starts at the highest byte: 50 4B 01 02 reads
// as 0x02014B50. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over
// the others.
std::uint32_t read32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(s[at + k]);
  return v;
}
std::uint16_t read16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    (static_cast<unsigned char>(s[at + 1]) << 8));
}
void write32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

CentralEntry find(const std::string& zip, std::string_view name) {
  for (const auto& e : centralEntries(zip)) {
    if (e.name == name) return e;
  }
  // This marks the test failed without stopping it; the caller goes on with a default entry whose
  // offsets are 0.
  ADD_FAILURE() << "no entry " << name;
  return {};
}

std::string attributeText(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // An XML parser turns a literal line break inside an attribute into a space; the character
      // reference keeps it a line break.
      case '\n':
        out += "&#10;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string buildZip(const Parts& parts) {
  std::string bytes;
  ZipWriter zip([&bytes](std::string_view chunk) -> Status {
    bytes.append(chunk);
    return {};
  });
  for (const auto& [name, content] : parts) EXPECT_TRUE(zip.addEntry(name, content));
  EXPECT_TRUE(zip.close());
  return bytes;
}

std::vector<CentralEntry> centralEntries(const std::string& zip) {
  // The end record comes last, so the search runs from the back, past equal bytes that file data
  // might hold. It gives the entry count at 10 and the directory's start at 16.
  std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  std::size_t count = read16(zip, end + 10);
  std::size_t at = read32(zip, end + 16);
  std::vector<CentralEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    CentralEntry e;
    e.at = at;
    e.flags = read16(zip, at + 8);
    e.method = read16(zip, at + 10);
    e.time = read16(zip, at + 12);
    e.date = read16(zip, at + 14);
    e.crc = read32(zip, at + 16);
    e.compressedSize = read32(zip, at + 20);
    e.size = read32(zip, at + 24);
    std::uint16_t nameLength = read16(zip, at + 28);
    e.extraLength = read16(zip, at + 30);
    std::uint16_t commentLength = read16(zip, at + 32);
    e.localOffset = read32(zip, at + 42);
    e.name = zip.substr(at + 46, nameLength);
    entries.push_back(e);
    // A central header is 46 fixed bytes plus three variable fields: for "xl/workbook.xml", 15
    // bytes long, with no extra field or comment, the next header is 61 bytes on.
    at += 46 + nameLength + e.extraLength + commentLength;
  }
  return entries;
}

void setDeclaredSize(std::string& zip, std::string_view name, std::uint32_t size) {
  // Only the directory's copy changes; the local header and the stored data stay as they were
  // written.
  write32(zip, find(zip, name).at + 24, size);
}

void shareEntryData(std::string& zip, std::string_view name, std::string_view source,
                    std::uint32_t declaredSize) {
  const CentralEntry from = find(zip, source);
  const std::size_t at = find(zip, name).at;
  // Method, checksum and compressed size must move together with the offset, or the entry would
  // not describe the stream it now points at. Only the declared size is free to differ.
  zip[at + 10] = static_cast<char>(from.method & 0xFF);
  zip[at + 11] = static_cast<char>(from.method >> 8);
  write32(zip, at + 16, from.crc);
  write32(zip, at + 20, from.compressedSize);
  write32(zip, at + 24, declaredSize);
  write32(zip, at + 42, from.localOffset);
}

void corruptStream(std::string& zip, std::string_view name) {
  CentralEntry e = find(zip, name);
  // The data follows the 30-byte local header, its name and its extra field. Both lengths are read
  // from the local header, because its extra field may differ in length from the central one.
  std::size_t data =
      e.localOffset + 30 + read16(zip, e.localOffset + 26) + read16(zip, e.localOffset + 28);
  zip[data] = 0x07;  // final block of the reserved type 3
}

std::string WorkbookFixture::build() const {
  std::string book =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::string id = "rId" + std::to_string(i + 1);
    book += "<sheet name=\"" + attributeText(sheets[i].name) + "\" sheetId=\"" +
            std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
    // A sheet without a target is still listed in the workbook, so its r:id then refers to no
    // relationship. Ids come from the position, so the other sheets keep their numbers.
    if (!sheets[i].target.empty()) {
      rels += "<Relationship Id=\"" + id + "\" Type=\"worksheet\" Target=\"" + sheets[i].target +
              "\"/>";
    }
  }
  Parts all = {{"xl/workbook.xml", book + "</sheets></workbook>"},
               {"xl/_rels/workbook.xml.rels", rels + "</Relationships>"}};
  if (!sharedStringsXml.empty()) all.push_back({"xl/sharedStrings.xml", sharedStringsXml});
  all.insert(all.end(), parts.begin(), parts.end());
  return buildZip(all);
}

std::string worksheetPart(std::string_view rowsXml) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
         std::string(rowsXml) + "</sheetData></worksheet>";
}

}  // namespace orvanta::testing_zip
