/*
 * Builds in-memory test input: records become XML text, and named byte strings become a ZIP
 * archive, with nothing written to disk. A record from synopsis goes through extractXML, whose
 * text can be streamed by memoryStream or packed as an entry by buildZip. setDeclaredSize then
 * edits a finished archive in place, so it has to run after buildZip.
 */
#include "grants_xml_fixture.hpp"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/dates.hpp"
#include "core/router.hpp"

namespace orvanta::xml_fixture {
namespace {

// An empty value writes no element at all, so unset record fields are absent from the XML rather
// than present and blank.
void child(std::string& out, std::string_view name, std::string_view value) {
  if (value.empty()) return;
  out += "<";
  out += name;
  out += ">";
  out += htmlEscape(value);
  out += "</";
  out += name;
  out += ">";
}

// Little-endian: bytes 05 01 give 5 + 256 = 261. The unsigned char casts stop bytes above 0x7f
// from sign-extending. The caller must ensure at + 1 is in range.
std::uint16_t read16(const std::string& s, size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    static_cast<unsigned char>(s[at + 1]) << 8);
}

}  // namespace

TimePoint pinnedNoon() { return localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12); }

GgXMLRecord synopsis(std::string id, std::string title) {
  GgXMLRecord r;
  // Must come before the move below, which leaves id with unspecified contents.
  r.OpportunityNumber = "GG-" + id;
  r.OpportunityID = std::move(id);
  r.OpportunityTitle = std::move(title);
  r.AgencyCode = "TST";
  r.AgencyName = "Test Agency";
  return r;
}

std::string extractXML(const std::vector<GgXMLRecord>& records) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Grants xmlns=\"http://apply.grants.gov/system/OpportunityDetail-V1.0\">\n";
  for (const GgXMLRecord& r : records) {
    out += "<OpportunitySynopsisDetail_1_0>";
    child(out, "OpportunityID", r.OpportunityID);
    child(out, "OpportunityTitle", r.OpportunityTitle);
    child(out, "OpportunityNumber", r.OpportunityNumber);
    child(out, "AgencyCode", r.AgencyCode);
    child(out, "AgencyName", r.AgencyName);
    child(out, "PostDate", r.PostDate);
    child(out, "CloseDate", r.CloseDate);
    child(out, "CloseDateExplanation", r.CloseDateExplanation);
    child(out, "ArchiveDate", r.ArchiveDate);
    child(out, "Description", r.Description);
    child(out, "AdditionalInformationURL", r.AdditionalInfoURL);
    child(out, "ExpectedNumberOfAwards", r.ExpectedNumberOfAwards);
    child(out, "EstimatedTotalProgramFunding", r.EstimatedFunding);
    child(out, "AwardCeiling", r.AwardCeiling);
    child(out, "AwardFloor", r.AwardFloor);
    out += "</OpportunitySynopsisDetail_1_0>\n";
  }
  out += "</Grants>\n";
  return out;
}

ByteStream memoryStream(std::string xml) {
  return [xml = std::move(xml), pos = size_t{0}](char* buf, size_t len) mutable -> Result<size_t> {
    // pos never passes the size, so the subtraction cannot wrap; once everything is read, n is 0
    // and each further call returns 0.
    const size_t n = std::min(len, xml.size() - pos);
    std::memcpy(buf, xml.data() + pos, n);
    pos += n;
    return n;
  };
}

std::string buildZip(const ZipEntries& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close drops the archive's own reference to out; this extra one keeps the buffer alive to
  // be read back.
  zip_source_keep(out);
  zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  if (!za) throw std::runtime_error("zip_open_from_source");
  for (const auto& [name, data] : entries) {
    // The final 0 leaves ownership with the caller and libzip does not copy the bytes, so entries
    // must stay unchanged until zip_close reads them.
    zip_source_t* s = zip_source_buffer(za, data.data(), data.size(), 0);
    if (!s || zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
      throw std::runtime_error("zip_file_add");
    }
  }
  // The archive is written into out only here, so its size and bytes must be fetched afterwards.
  if (zip_close(za) != 0) throw std::runtime_error("zip_close");
  zip_stat_t st;
  zip_source_stat(out, &st);
  std::string bytes(st.size, '\0');
  zip_source_open(out);
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  zip_error_fini(&error);
  return bytes;
}

// Changes only the uncompressed size in the central directory; the local header and the data keep
// their values.
void setDeclaredSize(std::string& zip, std::string_view name, std::uint32_t size) {
  const std::string central("PK\x01\x02", 4);
  for (size_t at = zip.find(central); at != std::string::npos; at = zip.find(central, at + 4)) {
    const std::uint16_t nameLength = read16(zip, at + 28);
    if (std::string_view(zip).substr(at + 46, nameLength) != name) continue;
    // Lowest byte first: 300 is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) zip[at + 24 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    return;
  }
  throw std::runtime_error("no central entry for the name");
}

}  // namespace orvanta::xml_fixture
