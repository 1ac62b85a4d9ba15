/*
 * Turns a request path into a file or folder below the data folder's "reports" and fills in the
 * reply. The path is resolved first, then checked for containment and existence, and only then
 * does the method count. A folder is listed as HTML in memory, while a file is only named in the
 * reply, to be opened when that is prepared for sending.
 */
#include "core/reports_files.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/router.hpp"

namespace orvanta {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "/reports/";

// A folder that cannot be read is said to be so, not shown empty.
void listFolder(const fs::path& dir, Reply& reply) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code keeps one entry whose type cannot be read from ending the loop, which
    // stops on ec.
    std::error_code typeError;
    std::string name = it->path().filename().string();
    if (it->is_directory(typeError)) name += "/";
    names.push_back(name);
  }
  if (ec) {
    replyCannotOpen(reply, "could not list the folder", ec.value());
    return;
  }
  // Directory iteration has no set order.
  std::sort(names.begin(), names.end());
  std::string body = "<pre>\n";
  for (const auto& n : names) {
    // The link is escaped twice, as a URL and then as HTML; the shown name only as HTML.
    body += "<a href=\"" + htmlEscape(escapeURLPath(n)) + "\">" + htmlEscape(n) + "</a>\n";
  }
  body += "</pre>\n";
  reply.setHeader("Content-Type", "text/html; charset=utf-8");
  reply.body = std::move(body);
}

// True when target lies inside root once links are resolved.
bool insideFolder(const fs::path& root, const fs::path& target) {
  // Comparing whole path components keeps "/d/reports2" out of "/d/reports", which a text prefix
  // would let in.
  auto [rootEnd, targetIt] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  return rootEnd == root.end();
}

}  // namespace

std::string contentTypeForFile(const std::string& name) {
  // Only the last extension counts, in any case: "a.b.CSV" gives ".csv".
  std::string ext = fs::path(name).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".csv") return "text/csv; charset=utf-8";
  if (ext == ".ics") return "text/calendar; charset=utf-8";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".xlsx") return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  return "application/octet-stream";
}

void serveReportsFolder(const std::string& dataDir, const Request& req, Reply& reply) {
  std::string rel = req.path.size() > kPrefix.size() ? req.path.substr(kPrefix.size()) : "";
  std::error_code ec;
  fs::path root = fs::weakly_canonical(fs::path(dataDir) / "reports", ec);
  // relative_path drops leading slashes; joining an absolute path would replace root.
  fs::path target = fs::weakly_canonical(root / fs::path(rel).relative_path(), ec);
  if (ec || !insideFolder(root, target) || !fs::exists(target, ec)) {
    replyText(reply, 404, "404 page not found");
    return;
  }
  if (!requireGet(req, reply)) return;
  if (fs::is_directory(target, ec)) {
    // The listing's links are relative: they only resolve from the folder's
    // own address, the one with the slash.
    if (!req.path.ends_with("/")) {
      // The request path is already unescaped, so it is escaped again for the redirect.
      replyRedirect(reply, escapeURLPath(req.path + "/"));
      return;
    }
    listFolder(target, reply);
    return;
  }
  reply.setHeader("Content-Type", contentTypeForFile(target.filename().string()));
  reply.filePath = target.string();
}

}  // namespace orvanta
