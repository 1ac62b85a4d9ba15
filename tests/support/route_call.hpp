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

}  // namespace orvanta::test_support
