#pragma once

// A forward-only walk over an XML document (workbook parts, sitemaps, feeds) (libxml2's streaming
// reader) that never reaches the network, loads no DTD and expands no entities. Elements and
// attributes are matched by local name.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace orvanta {

class XmlStream {
 public:
  explicit XmlStream(std::string_view xml);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Moves to the next node: true on a node, false at the end, or the
  // parser's error.
  Result<bool> next();

  int depth() const;
  bool isStart() const;  // an element's start tag (also <empty/>)
  bool isEmpty() const;  // an element without content: <empty/>
  bool isEnd() const;    // an element's end tag
  bool isText() const;   // character data, CDATA or white space
  std::string_view localName() const;
  std::string_view text() const;  // of a text node

  // The value of the element's attribute with this local name in any
  // namespace (the last such attribute when several); namespace
  // declarations are not attributes here.
  std::optional<std::string> attr(std::string_view local) const;
  // The value of the attribute with this local name in this namespace.
  std::optional<std::string> attrNs(std::string_view local, std::string_view ns) const;

  // Reads the current start element to its end and returns its own character
  // data (the text of nested elements is skipped), untrimmed.
  Result<std::string> readText();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace orvanta
