#include "app/page_routes.hpp"

#include "app/web_assets.hpp"
#include "core/encoded_reply.hpp"

namespace orvanta {

void serveLogo(const Request& req, Reply& reply) {
  if (!requireGet(req, reply)) return;
  reply.setHeader("Content-Type", "image/png");
  reply.body.assign(web_assets::logoPNG);
}

void serveIndexPage(const Request& req, Reply& reply) {
  if (req.path != "/") {
    replyText(reply, 404, "404 page not found");
    return;
  }
  if (!requireGet(req, reply)) return;
  // The page changes only with the program: a browser keeps its copy and asks
  // each time whether it is still current (304 when it is).
  sendStatic(req, reply,
             {.bytes = web_assets::indexHTML,
              .gzipped = web_assets::indexHTMLGzip,
              .tag = web_assets::indexHTMLTag,
              .contentType = "text/html; charset=utf-8"});
  reply.setHeader("Cache-Control", "no-cache");
}

}  // namespace orvanta
