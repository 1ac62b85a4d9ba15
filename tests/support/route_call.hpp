#pragma once

// One request through the route table, as the server would hand it over.

#include <string>

#include "core/router.hpp"

namespace orvanta::test_support {

inline Reply callRoute(const Router& router, std::string method, std::string path,
                       std::string body = "") {
  Request req;
  req.method = std::move(method);
  req.path = std::move(path);
  req.body = std::move(body);
  Reply reply;
  router.dispatch(req, reply);
  return reply;
}

// A multipart upload of one file through the route table.
inline Reply callUpload(const Router& router, std::string path, std::string bytes,
                        std::string fileName = "roster.xlsx", std::string field = "file") {
  Request req;
  req.method = "POST";
  req.path = std::move(path);
  req.multipart = true;
  req.files.push_back(FormFile{std::move(field), std::move(fileName), "application/octet-stream",
                               std::move(bytes)});
  Reply reply;
  router.dispatch(req, reply);
  return reply;
}

}  // namespace orvanta::test_support
