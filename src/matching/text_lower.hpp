#pragma once

#include <string>
#include <string_view>

namespace orvanta::matching_detail {

// Lower-cases UTF-8 text code point by code point with Unicode's simple mapping.
// Bytes that do not form a valid UTF-8 sequence are copied unchanged, so no
// ASCII byte next to them is lost or altered.
std::string lowerCaseText(std::string_view text);

}  // namespace orvanta::matching_detail
