#include "app/page_routes.hpp"

#include "app/web_assets.hpp"

namespace orvanta {

void serveLogo(const Request&, Reply& reply) {
  reply.setHeader("Content-Type", "image/png");
  reply.body.assign(web_assets::logoPNG);
}

void serveIndexPage(const Request& req, Reply& reply) {
  if (req.path != "/") {
    replyText(reply, 404, "404 page not found");
    return;
  }
  reply.setHeader("Content-Type", "text/html; charset=utf-8");
  reply.body.assign(web_assets::indexHTML);
}

}  // namespace orvanta
