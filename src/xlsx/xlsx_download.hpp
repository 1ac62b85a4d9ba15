#pragma once

// How a workbook is answered as a download.

#include <string>
#include <string_view>

#include "core/http.hpp"

namespace orvanta {

inline constexpr std::string_view kXLSXContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Status 200 with the workbook's bytes as an attachment named fileName (a
// plain name without quotes), its length, and no caching.
void replyXLSXDownload(Reply& reply, std::string bytes, std::string_view fileName);

}  // namespace orvanta
