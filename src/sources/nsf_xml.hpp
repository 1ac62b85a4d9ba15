#pragma once

// A forward-only walk over the XML of sitemaps and feeds (libxml2's streaming
// reader) that never reaches the network, loads no DTD and expands no
// entities. Elements and attributes are matched by local name.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace orvanta {

class FeedXmlReader {
 public:
  explicit FeedXmlReader(std::string_view xml);
  ~FeedXmlReader();
  FeedXmlReader(const FeedXmlReader&) = delete;
  FeedXmlReader& operator=(const FeedXmlReader&) = delete;

  // Moves to the next node: true on a node, false at the end of the input, or
  // the parser's error.
  Result<bool> next();

  int depth() const;
  bool isStart() const;  // an element's start tag (also <empty/>)
  std::string_view localName() const;
  // The last attribute of the current element with this local name.
  std::optional<std::string> attr(std::string_view local) const;
  // Reads the current start element to its end and returns its own character
  // data (the text of nested elements is skipped), untrimmed.
  Result<std::string> readText();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace orvanta
