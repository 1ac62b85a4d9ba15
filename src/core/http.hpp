#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanta {

// Compares header names without regard to ASCII case.
struct HeaderNameLess {
  bool operator()(std::string_view a, std::string_view b) const;
};

// One file field of a multipart form upload.
struct FormFile {
  std::string field;
  std::string filename;
  std::string contentType;
  std::string content;
};

// A request as the handlers see it, independent of the HTTP library.
struct Request {
  std::string method;
  std::string path;                               // decoded path, without the query
  std::string rawQuery;                           // the query string as sent, without "?"
  std::multimap<std::string, std::string> query;  // decoded query parameters
  std::multimap<std::string, std::string, HeaderNameLess> headers;
  std::string body;
  std::vector<FormFile> files;  // multipart form fields that carried a file
  bool multipart = false;
  // The accepted connection's two ports; -1 when the request did not come
  // through the server (tests that call handlers directly).
  int localPort = -1;
  int remotePort = -1;

  // The first value of a query parameter, or empty.
  std::string queryValue(std::string_view key) const;
  std::string header(std::string_view name) const;
  const FormFile* file(std::string_view field) const;
  // Whether the client closed its connection or it is gone. The transport
  // hands handlers no socket, so the system's TCP table is asked. False when
  // the connection is unknown.
  bool clientGone() const;
};

// A reply under construction. Headers keep their order; setHeader replaces
// every earlier value of the same name.
struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body is this file's content (served by the transport).
  std::optional<std::string> filePath;
  // When set, the body is these bytes, shared with other replies and sent
  // without a copy; the owner keeps them alive until the transport is done.
  // ownerBytes is the memory the owner keeps alive while it is held (0 for
  // bytes built into the program).
  struct SharedBytes {
    std::string_view bytes;
    std::shared_ptr<const void> owner;
    std::uint64_t ownerBytes = 0;
  };
  std::optional<SharedBytes> shared;

  // The body as it is sent (the shared bytes, else body; never the file).
  std::string_view content() const { return shared ? shared->bytes : std::string_view(body); }

  void setHeader(std::string_view name, std::string_view value);
  std::string header(std::string_view name) const;
};

using Handler = std::function<void(const Request&, Reply&)>;

// A failure reply: the status, the message as plain text and one line feed.
void replyText(Reply& reply, int status, std::string_view message);
// A plain-text reply with no line feed added (the offline reply).
void replyRawText(Reply& reply, int status, std::string_view text);
// A JSON success reply of already encoded JSON: status 200,
// "application/json" and one closing line feed.
void replyJSONText(Reply& reply, std::string json);

// A file or folder to serve that could not be opened for another reason
// than being gone: the server's failure, not a missing page. 503 with
// Retry-After while descriptors or memory run short, 500 otherwise; the text
// is `what` with the system's reason for the error number.
void replyCannotOpen(Reply& reply, std::string_view what, int error);

// The Allow lists of read-only and posting routes.
inline constexpr std::string_view kAllowGet = "GET, HEAD, OPTIONS";
inline constexpr std::string_view kAllowPost = "POST, OPTIONS";

// An OPTIONS request answered 204 with the Allow list and no body; false
// (and the reply untouched) for every other method.
bool answeredOptions(const Request& req, Reply& reply, std::string_view allow);

// Method checks used by nearly every handler. They answer 405 with the fixed
// text and the Allow list, or OPTIONS with the list alone, and return false
// when the method is not the expected one. HEAD passes as GET.
bool requireGet(const Request& req, Reply& reply);
bool requirePost(const Request& req, Reply& reply);

}  // namespace orvanta
