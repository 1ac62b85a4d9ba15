#pragma once

// Extract fixtures written from the documented record form: synopsis records,
// the XML file around them, zip archives built with libzip, and a central
// directory that lies about an entry's size.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "sources/grants_xml.hpp"

namespace orvanta::xml_fixture {

// 2026-03-10 at noon, local time.
TimePoint pinnedNoon();

// A synopsis record with its id, title, number "GG-<id>" and agency.
GgXMLRecord synopsis(std::string id, std::string title);
// The extract file: every non-empty member as a child element, escaped.
std::string extractXML(const std::vector<GgXMLRecord>& records);
// The text as a stream.
ByteStream memoryStream(std::string xml);

using ZipEntries = std::vector<std::pair<std::string, std::string>>;
std::string buildZip(const ZipEntries& entries);
// Rewrites the uncompressed size the central directory declares for name.
void setDeclaredSize(std::string& zip, std::string_view name, std::uint32_t size);

}  // namespace orvanta::xml_fixture
