// URL parsing, joining and escaping: what parses prints back into a URL that
// parses, and escaped text unescapes to itself.

#include "core/url.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  const std::vector<std::string_view> parts = fuzz::splitParts(fuzz::inputText(data, size), 2);
  const std::string_view text = parts[0];
  if (Result<URL> url = parseURL(text); url && !parseURL(urlString(*url))) __builtin_trap();
  absURL(text, parts[1]);
  urlHost(text);
  pathUnescape(text);
  encodeQuery(parseQuery(text));
  if (queryUnescape(queryEscape(text)) != text) __builtin_trap();
  if (pathUnescape(pathEscape(text)) != text) __builtin_trap();
  return 0;
}
