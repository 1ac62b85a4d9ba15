// Streams the extract's XML out of its zip archive: libxml2's pull reader fed
// through a callback, so memory stays flat however large the file is.

#include <fmt/format.h>
#include <libxml/xmlreader.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/text.hpp"
#include "sources/grants_xml.hpp"

namespace orvanta {
namespace {

// Network access off; no entity substitution, DTD loading or lifted size
// limits: the extract is outside data.
constexpr int kParseOptions = XML_PARSE_NONET;

constexpr std::string_view kRecordElement = "OpportunitySynopsisDetail_1_0";

struct ChildField {
  std::string_view element;
  std::string GgXMLRecord::*member;
};

constexpr ChildField kChildFields[] = {
    {"OpportunityID", &GgXMLRecord::OpportunityID},
    {"OpportunityTitle", &GgXMLRecord::OpportunityTitle},
    {"OpportunityNumber", &GgXMLRecord::OpportunityNumber},
    {"AgencyCode", &GgXMLRecord::AgencyCode},
    {"AgencyName", &GgXMLRecord::AgencyName},
    {"PostDate", &GgXMLRecord::PostDate},
    {"CloseDate", &GgXMLRecord::CloseDate},
    {"CloseDateExplanation", &GgXMLRecord::CloseDateExplanation},
    {"ArchiveDate", &GgXMLRecord::ArchiveDate},
    {"Description", &GgXMLRecord::Description},
    {"AdditionalInformationURL", &GgXMLRecord::AdditionalInfoURL},
    {"ExpectedNumberOfAwards", &GgXMLRecord::ExpectedNumberOfAwards},
    {"EstimatedTotalProgramFunding", &GgXMLRecord::EstimatedFunding},
    {"AwardCeiling", &GgXMLRecord::AwardCeiling},
    {"AwardFloor", &GgXMLRecord::AwardFloor},
};

std::string* memberFor(GgXMLRecord& rec, std::string_view element) {
  for (const ChildField& f : kChildFields) {
    if (f.element == element) return &(rec.*f.member);
  }
  return nullptr;
}

std::string_view view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

bool isCharacterData(int nodeType) {
  return nodeType == XML_READER_TYPE_TEXT || nodeType == XML_READER_TYPE_CDATA ||
         nodeType == XML_READER_TYPE_WHITESPACE ||
         nodeType == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

// The reader parses ahead of the node it returns, and a break in the XML ends
// it at once, dropping nodes it had parsed but not yet returned. So the
// parser gets the stream in pieces that each end right after a record tag:
// it never sees the bytes that follow a record's end before that record was
// returned, and a break costs only the records after it.
class RecordAlignedInput {
 public:
  explicit RecordAlignedInput(const ByteStream& in) : in_(in) {}

  Result<std::size_t> read(char* buf, std::size_t len) {
    if (pos_ == data_.size()) {
      Result<std::size_t> filled = refill();
      if (!filled || *filled == 0) return filled;
    }
    const std::string_view window(data_.data() + pos_, std::min(len, data_.size() - pos_));
    std::size_t n = window.size();
    if (std::size_t at = window.find(kTagEnd); at != std::string_view::npos)
      n = at + kTagEnd.size();
    std::memcpy(buf, window.data(), n);
    pos_ += n;
    return n;
  }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  // Ends both the start and the end tag of a record, with or without a prefix.
  static constexpr std::string_view kTagEnd = "OpportunitySynopsisDetail_1_0>";

  Result<std::size_t> refill() {
    data_.resize(kBlock);
    Result<std::size_t> n = in_(data_.data(), kBlock);
    data_.resize(n ? std::min(*n, kBlock) : 0);
    pos_ = 0;
    return n;
  }

  const ByteStream& in_;
  std::string data_;
  std::size_t pos_ = 0;
};

// One pass of libxml2's pull reader over a byte stream. The stream's own
// failure wins over the parser's report of it.
class ExtractXmlReader {
 public:
  explicit ExtractXmlReader(const ByteStream& in) : in_(in) {
    // libxml2 sets up its globals on first use; doing it once up front keeps
    // parallel readers from racing on it.
    static std::once_flag initialized;
    std::call_once(initialized, [] { xmlInitParser(); });
    reader_ =
        xmlReaderForIO(&ExtractXmlReader::read, nullptr, this, nullptr, nullptr, kParseOptions);
    if (reader_) xmlTextReaderSetStructuredErrorHandler(reader_, &ExtractXmlReader::onError, this);
  }
  ~ExtractXmlReader() {
    if (reader_) xmlFreeTextReader(reader_);
  }
  ExtractXmlReader(const ExtractXmlReader&) = delete;
  ExtractXmlReader& operator=(const ExtractXmlReader&) = delete;

  XMLRecords run(const WantedIDs& wanted, const XMLAccept& accept, const Context& ctx) {
    XMLRecords out;
    while (true) {
      if (auto stop = ctx.err()) {
        out.error = std::move(stop);
        return out;
      }
      Result<bool> more = next();
      if (!more) {
        out.error = more.error();
        return out;
      }
      if (!*more) return out;
      if (nodeType_ != XML_READER_TYPE_ELEMENT || localName() != kRecordElement) continue;
      Result<GgXMLRecord> rec = readRecord();
      if (!rec) {
        out.error = rec.error();
        return out;
      }
      if (wantedRecord(*rec, wanted, accept)) out.records.push_back(ggXMLToOpportunity(*rec));
    }
  }

 private:
  static int read(void* self, char* buf, int len) {
    auto* r = static_cast<ExtractXmlReader*>(self);
    Result<std::size_t> n = r->in_.read(buf, static_cast<std::size_t>(len));
    if (!n) {
      r->streamError_ = n.error();
      return -1;
    }
    return static_cast<int>(std::min<std::size_t>(*n, static_cast<std::size_t>(len)));
  }

  static void onError(void* self, xmlErrorPtr err) {
    auto* r = static_cast<ExtractXmlReader*>(self);
    if (!err || err->level != XML_ERR_FATAL || !r->parseError_.empty()) return;
    std::string message = trimSpace(err->message ? err->message : "malformed XML");
    r->parseError_ = fmt::format("XML syntax error on line {}: {}", err->line, message);
  }

  Error failure() const {
    if (streamError_) return *streamError_;
    return Error(parseError_.empty() ? "malformed XML" : parseError_);
  }

  Result<bool> next() {
    if (!reader_) return fail("could not start the XML reader");
    const int rc = xmlTextReaderRead(reader_);
    if (rc < 0 || streamError_) return fail(failure());
    if (rc == 0) return false;
    nodeType_ = xmlTextReaderNodeType(reader_);
    return true;
  }

  int depth() const { return xmlTextReaderDepth(reader_); }
  std::string_view localName() const { return view(xmlTextReaderConstLocalName(reader_)); }
  bool isEmptyElement() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }

  // The current record element, read to its end: each child of a known name
  // gives its member, a later one of the same name replacing the earlier.
  Result<GgXMLRecord> readRecord() {
    GgXMLRecord rec;
    if (isEmptyElement()) return rec;
    const int own = depth();
    while (true) {
      Result<bool> more = next();
      if (!more) return Unexpected(more.error());
      if (!*more) return fail(failure());
      if (nodeType_ == XML_READER_TYPE_END_ELEMENT && depth() == own) return rec;
      if (nodeType_ != XML_READER_TYPE_ELEMENT || depth() != own + 1) continue;
      std::string* member = memberFor(rec, localName());
      if (!member) continue;
      Result<std::string> text = readOwnText();
      if (!text) return Unexpected(text.error());
      *member = std::move(*text);
    }
  }

  // The current element's own character data, untrimmed; the text of
  // elements nested in it is left out.
  Result<std::string> readOwnText() {
    std::string text;
    if (isEmptyElement()) return text;
    const int own = depth();
    while (true) {
      Result<bool> more = next();
      if (!more) return Unexpected(more.error());
      if (!*more) return fail(failure());
      const int d = depth();
      if (nodeType_ == XML_READER_TYPE_END_ELEMENT && d == own) return text;
      if (d == own + 1 && isCharacterData(nodeType_))
        text += view(xmlTextReaderConstValue(reader_));
    }
  }

  static bool wantedRecord(const GgXMLRecord& rec, const WantedIDs& wanted,
                           const XMLAccept& accept) {
    const std::string id = trimSpace(rec.OpportunityID);
    if (id.empty()) return false;
    if (!wanted.empty() && !wanted.contains(id)) return false;
    return !accept || accept(rec);
  }

  RecordAlignedInput in_;
  xmlTextReaderPtr reader_ = nullptr;
  int nodeType_ = 0;
  std::optional<Error> streamError_;
  std::string parseError_;  // the first fatal error
};

// ---- the archive

struct ZipCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipCloser>;

Result<ZipPtr> openArchive(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* za = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!za) {
    if (source) zip_source_free(source);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(std::move(message));
  }
  zip_error_fini(&error);
  return ZipPtr(za);
}

bool isXmlEntry(zip_t* za, zip_uint64_t index) {
  const char* name = zip_get_name(za, index, ZIP_FL_ENC_RAW);
  return name && asciiLower(name).ends_with(".xml");
}

bool declaresMoreThan(zip_t* za, zip_uint64_t index, std::uint64_t limit) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) != 0) return false;
  return (st.valid & ZIP_STAT_SIZE) && st.size > limit;
}

// What the whole archive may still decompress, shared by its entries.
struct ArchiveBudget {
  std::uint64_t left;
  bool exceeded = false;
};

// The entry's bytes as a stream that fails once more than limit arrived,
// whatever the archive declared, once the archive's budget is spent, or when
// ctx ends.
ByteStream entryStream(zip_file_t* file, std::uint64_t limit, ArchiveBudget& budget,
                       const Context& ctx) {
  return [file, limit, &budget, &ctx, total = std::uint64_t{0}](
             char* buf, std::size_t len) mutable -> Result<std::size_t> {
    if (auto stop = ctx.err()) return Unexpected(*stop);
    const zip_int64_t n = zip_fread(file, buf, len);
    if (n < 0) {
      const char* message = zip_file_strerror(file);
      return fail(message ? message : "zip read error");
    }
    const auto got = static_cast<std::uint64_t>(n);
    total += got;
    if (total > limit) return fail("XML entry exceeds safety limit");
    if (got > budget.left) {
      budget.exceeded = true;
      return fail("XML extract exceeds the total safety limit");
    }
    budget.left -= got;
    return static_cast<std::size_t>(n);
  };
}

std::string totalLimitMessage(std::uint64_t limit) {
  constexpr std::uint64_t kMiB = 1 << 20;
  const std::string amount = limit % kMiB == 0 ? fmt::format("{} MiB", limit / kMiB)
                                               : fmt::format("{} bytes", limit);
  return fmt::format("XML extract exceeds the total safety limit of {} uncompressed", amount);
}

}  // namespace

XMLRecords parseGrantsGovXML(const ByteStream& in, const WantedIDs& wanted,
                             const XMLAccept& accept, const Context& ctx) {
  return ExtractXmlReader(in).run(wanted, accept, ctx);
}

Result<std::vector<Opportunity>> readExtractArchive(std::string_view zip, const WantedIDs& wanted,
                                                    const XMLAccept& accept,
                                                    const ExtractReadOptions& options) {
  auto archive = openArchive(zip);
  if (!archive) return Unexpected(archive.error());
  zip_t* za = archive->get();
  std::vector<Opportunity> records;
  ArchiveBudget budget{.left = options.totalLimit};
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_uint64_t i = 0; count > 0 && i < static_cast<zip_uint64_t>(count); ++i) {
    if (!isXmlEntry(za, i) || declaresMoreThan(za, i, options.entryLimit)) continue;
    ZipFilePtr file(zip_fopen_index(za, i, 0));
    if (!file) continue;
    // A broken or oversized entry keeps what it yielded before the break.
    XMLRecords part = parseGrantsGovXML(
        entryStream(file.get(), options.entryLimit, budget, options.ctx), wanted, accept,
        options.ctx);
    if (budget.exceeded) return fail(totalLimitMessage(options.totalLimit));
    if (auto stop = options.ctx.err()) return Unexpected(*stop);
    for (Opportunity& o : part.records) records.push_back(std::move(o));
  }
  return records;
}

}  // namespace orvanta
