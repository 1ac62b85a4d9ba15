/*
 * Fills a Reply so that a browser saves the given bytes as a file.
 */
#include "xlsx/xlsx_download.hpp"

namespace orvanta {

void replyXLSXDownload(Reply& reply, std::string bytes, std::string_view fileName) {
  reply.status = 200;
  reply.setHeader("Content-Type", kXLSXContentType);
  reply.setHeader("Content-Disposition", "attachment; filename=\"" + std::string(fileName) + "\"");
  // Taken before the move below gives bytes away.
  reply.setHeader("Content-Length", std::to_string(bytes.size()));
  reply.setHeader("Cache-Control", "no-store");
  reply.body = std::move(bytes);
}

}  // namespace orvanta
