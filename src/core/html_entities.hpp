#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// Decodes named and numeric character references as an HTML parser does in
// text content: the full named table (legacy names also without ";"), and
// numeric references with 0, surrogates and out-of-range values replaced by
// U+FFFD and 0x80-0x9F remapped as windows-1252. Anything else is kept as is.
std::string decodeHTMLEntities(std::string_view text);

}  // namespace orvanta
