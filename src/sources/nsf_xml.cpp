/*
 * Wraps libxml2's pull reader as a forward-only walk. The constructor does not report a failure
 * itself; next() returns it on the first call. Callers loop on next() and ask for name, attributes
 * or text only after it gave true; readText() calls next() too and so moves the position on. The
 * input is passed to libxml2 as a view, so keep the text alive as long as the object.
 */
#include "sources/nsf_xml.hpp"

#include <fmt/format.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <mutex>

#include "core/text.hpp"

namespace orvanta {
namespace {

// libxml2 gives null for a node without a name or value. The view points into memory the reader
// owns, so copy a value before the next read.
std::string_view view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// Network access off; no entity substitution, DTD loading or size lifting:
// sitemaps and feeds are outside data.
constexpr int kParseOptions = XML_PARSE_NONET;

bool isCharacterData(int nodeType) {
  return nodeType == XML_READER_TYPE_TEXT || nodeType == XML_READER_TYPE_CDATA ||
         nodeType == XML_READER_TYPE_WHITESPACE ||
         nodeType == XML_READER_TYPE_SIGNIFICANT_WHITESPACE;
}

}  // namespace

struct FeedXmlReader::State {
  xmlTextReaderPtr reader = nullptr;
  int nodeType = 0;
  std::string error;  // the first fatal error

  static void onError(void* arg, xmlErrorPtr err) {
    auto* self = static_cast<State*>(arg);
    if (!err || err->level != XML_ERR_FATAL || !self->error.empty()) return;
    std::string message = trimSpace(err->message ? err->message : "malformed XML");
    self->error = fmt::format("XML syntax error on line {}: {}", err->line, message);
  }
};

FeedXmlReader::FeedXmlReader(std::string_view xml) : s_(std::make_unique<State>()) {
  // libxml2 sets up its globals on first use; doing it once up front keeps
  // parallel readers from racing on it.
  static std::once_flag initialized;
  std::call_once(initialized, [] { xmlInitParser(); });
  if (xml.empty()) {
    s_->error = "empty XML document";
    return;
  }
  // xmlReaderForMemory takes its length as an int, so the cast below would garble a larger size.
  if (xml.size() > static_cast<std::size_t>(INT_MAX)) {
    s_->error = "XML document too large";
    return;
  }
  s_->reader =
      xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, kParseOptions);
  if (s_->reader) xmlTextReaderSetStructuredErrorHandler(s_->reader, &State::onError, s_.get());
}

FeedXmlReader::~FeedXmlReader() {
  if (s_->reader) xmlFreeTextReader(s_->reader);
}

Result<bool> FeedXmlReader::next() {
  if (!s_->reader) return fail(s_->error.empty() ? "could not start the XML reader" : s_->error);
  int rc = xmlTextReaderRead(s_->reader);
  if (rc < 0) return fail(s_->error.empty() ? "malformed XML" : s_->error);
  if (rc == 0) return false;
  // Not updated at the end of input or on an error, so isStart() then still describes the previous
  // node; check the result of next() first.
  s_->nodeType = xmlTextReaderNodeType(s_->reader);
  return true;
}

int FeedXmlReader::depth() const { return xmlTextReaderDepth(s_->reader); }

bool FeedXmlReader::isStart() const { return s_->nodeType == XML_READER_TYPE_ELEMENT; }

std::string_view FeedXmlReader::localName() const {
  return view(xmlTextReaderConstLocalName(s_->reader));
}

std::optional<std::string> FeedXmlReader::attr(std::string_view local) const {
  std::optional<std::string> found;
  xmlTextReaderPtr r = s_->reader;
  for (int ok = xmlTextReaderMoveToFirstAttribute(r); ok == 1;
       ok = xmlTextReaderMoveToNextAttribute(r)) {
    if (xmlTextReaderIsNamespaceDecl(r) == 1) continue;
    if (view(xmlTextReaderConstLocalName(r)) == local)
      found = std::string(view(xmlTextReaderConstValue(r)));
  }
  // The loop can leave the reader on an attribute; without this step localName() and depth() would
  // describe that attribute and not the element.
  xmlTextReaderMoveToElement(r);
  return found;
}

Result<std::string> FeedXmlReader::readText() {
  std::string text;
  // An empty element has no end-tag node, so the loop below would run on into whatever follows it.
  if (xmlTextReaderIsEmptyElement(s_->reader) == 1) return text;
  const int own = depth();
  while (true) {
    auto more = next();
    if (!more) return std::unexpected(more.error());
    if (!*more) return fail(s_->error.empty() ? "unexpected end of XML" : s_->error);
    int d = depth();
    // The end tag has the depth of its start tag, and direct text lies one deeper. For an element
    // at depth 2 holding "a", a child with "x", then "c", the depth-3 texts join to "ac" and "x"
    // at depth 4 is skipped.
    if (s_->nodeType == XML_READER_TYPE_END_ELEMENT && d == own) return text;
    if (d == own + 1 && isCharacterData(s_->nodeType))
      text += view(xmlTextReaderConstValue(s_->reader));
  }
}

}  // namespace orvanta
