/*
 * Wraps libxml2's pull reader: the constructor opens the text, next() steps through the nodes, and
 * the other calls describe the node it stopped on. Opening problems are kept in State and come out
 * of the first next(), so a caller handles errors in one place. The queries use the reader
 * directly and need a next() that returned true before them.
 */
#include "core/xml_stream.hpp"

#include <fmt/format.h>
#include <libxml/xmlreader.h>

#include <climits>
#include <mutex>

#include "core/text.hpp"

namespace orvanta {

namespace {

constexpr std::string_view kXmlnsUri = "http://www.w3.org/2000/xmlns/";

// libxml2 returns null for a missing name, value or namespace; that becomes an empty view here.
std::string_view view(const xmlChar* s) {
  return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// Network access off; no entity substitution, DTD loading or size lifting.
constexpr int kParseOptions = XML_PARSE_NONET;

}  // namespace

struct XmlStream::State {
  xmlTextReaderPtr reader = nullptr;
  int nodeType = 0;
  std::string error;  // the first fatal error, else the first error
  bool errorFatal = false;

  static void onError(void* arg, xmlErrorPtr err) {
    auto* self = static_cast<State*>(arg);
    // Warnings are dropped, and nothing replaces a fatal error. With a plain error, then a fatal
    // one, then another, the fatal one is reported, since the later ones are often its
    // consequences.
    if (!err || err->level < XML_ERR_ERROR || self->errorFatal) return;
    bool fatal = err->level == XML_ERR_FATAL;
    if (!self->error.empty() && !fatal) return;
    std::string message = trimSpace(err->message ? err->message : "malformed XML");
    self->error = fmt::format("XML syntax error on line {}: {}", err->line, message);
    self->errorFatal = fatal;
  }
};

XmlStream::XmlStream(std::string_view xml) : s_(std::make_unique<State>()) {
  // libxml2 sets up its globals on first use; doing that once, up front,
  // keeps uploads read on parallel requests from racing on it.
  static std::once_flag initialized;
  std::call_once(initialized, [] { xmlInitParser(); });
  if (xml.empty()) {
    s_->error = "empty XML document";
    return;
  }
  // The reader takes the length as an int, so a larger size would not survive the cast below.
  if (xml.size() > static_cast<std::size_t>(INT_MAX)) {
    s_->error = "XML document too large";
    return;
  }
  s_->reader =
      xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, kParseOptions);
  // The handler keeps a plain pointer to the State, which stays at its heap address until the
  // destructor has freed the reader.
  if (s_->reader) xmlTextReaderSetStructuredErrorHandler(s_->reader, &State::onError, s_.get());
}

XmlStream::~XmlStream() {
  if (s_->reader) xmlFreeTextReader(s_->reader);
}

Result<bool> XmlStream::next() {
  if (!s_->reader) return fail(s_->error.empty() ? "could not start the XML reader" : s_->error);
  int rc = xmlTextReaderRead(s_->reader);
  if (rc < 0) return fail(s_->error.empty() ? "malformed XML" : s_->error);
  if (rc == 0) return false;
  s_->nodeType = xmlTextReaderNodeType(s_->reader);
  return true;
}

int XmlStream::depth() const { return xmlTextReaderDepth(s_->reader); }
bool XmlStream::isStart() const { return s_->nodeType == XML_READER_TYPE_ELEMENT; }
bool XmlStream::isEmpty() const { return xmlTextReaderIsEmptyElement(s_->reader) == 1; }
bool XmlStream::isEnd() const { return s_->nodeType == XML_READER_TYPE_END_ELEMENT; }

bool XmlStream::isText() const {
  switch (s_->nodeType) {
    case XML_READER_TYPE_TEXT:
    case XML_READER_TYPE_CDATA:
    case XML_READER_TYPE_WHITESPACE:
    case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
      return true;
    default:
      return false;
  }
}

std::string_view XmlStream::localName() const {
  return view(xmlTextReaderConstLocalName(s_->reader));
}

// The view points into the reader's memory; copy it before moving on with next().
std::string_view XmlStream::text() const { return view(xmlTextReaderConstValue(s_->reader)); }

std::optional<std::string> XmlStream::attr(std::string_view local) const {
  std::optional<std::string> found;
  xmlTextReaderPtr r = s_->reader;
  for (int ok = xmlTextReaderMoveToFirstAttribute(r); ok == 1;
       ok = xmlTextReaderMoveToNextAttribute(r)) {
    // The reader lists namespace declarations among the attributes. Without this check, a
    // declaration of the prefix r would answer a query for an attribute r.
    if (view(xmlTextReaderConstNamespaceUri(r)) == kXmlnsUri) continue;
    if (view(xmlTextReaderConstLocalName(r)) == local) {
      found = std::string(view(xmlTextReaderConstValue(r)));
    }
  }
  // The loop leaves the reader on an attribute; going back to the element keeps depth(), isEmpty()
  // and localName() about the element.
  xmlTextReaderMoveToElement(r);
  return found;
}

std::optional<std::string> XmlStream::attrNs(std::string_view local, std::string_view ns) const {
  std::optional<std::string> found;
  xmlTextReaderPtr r = s_->reader;
  for (int ok = xmlTextReaderMoveToFirstAttribute(r); ok == 1;
       ok = xmlTextReaderMoveToNextAttribute(r)) {
    // An attribute without a namespace has an empty URI here, so it matches an empty ns.
    if (view(xmlTextReaderConstLocalName(r)) == local &&
        view(xmlTextReaderConstNamespaceUri(r)) == ns) {
      found = std::string(view(xmlTextReaderConstValue(r)));
    }
  }
  xmlTextReaderMoveToElement(r);
  return found;
}

Result<std::string> XmlStream::readText() {
  std::string out;
  // An empty element has no end node; reading on would run past it into its siblings.
  if (isEmpty()) return out;
  const int own = depth();
  for (;;) {
    auto more = next();
    if (!more) return Unexpected(more.error());
    if (!*more) return fail(s_->error.empty() ? "unexpected end of XML" : s_->error);
    const int d = depth();
    // The end tag has the depth of its start tag. For an element at depth 2 holding x, a child
    // with y, then z, the texts x and z are at depth 3 and y at 4, so the result is xz.
    if (isEnd() && d == own) return out;
    if (d == own + 1 && isText()) out += text();
  }
}

}  // namespace orvanta
