#include "core/instance_check.hpp"

#include <curl/curl.h>
#include <simdjson.h>

#include "core/http_server.hpp"
#include "core/runtime_files.hpp"

namespace orvanta {
namespace {

constexpr long kInstanceCheckMillis = 700;

size_t appendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The reply body of GET url within the time budget, or nothing.
std::optional<std::string> fetchQuickly(const std::string& url) {
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kInstanceCheckMillis);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK || status < 200 || status > 299) return std::nullopt;
  return body;
}

// The top-level `instanceId` member of a JSON object; other members are
// skipped without being kept (the state member before it can be large).
std::optional<std::string> topLevelInstanceID(const std::string& body) {
  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(body);
  simdjson::ondemand::document doc;
  if (parser.iterate(padded).get(doc)) return std::nullopt;
  simdjson::ondemand::object object;
  if (doc.get_object().get(object)) return std::nullopt;
  for (auto field : object) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return std::nullopt;
    if (key != "instanceId") continue;
    std::string_view value;
    if (field.value().get_string().get(value)) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

std::string stateURL(std::string baseURL) {
  while (!baseURL.empty() && baseURL.back() == '/') baseURL.pop_back();
  return baseURL + "/api/state";
}

}  // namespace

bool runningInstanceMatches(const std::string& baseURL, const std::string& instanceID) {
  auto body = fetchQuickly(stateURL(baseURL));
  if (!body) return false;
  auto id = topLevelInstanceID(*body);
  return id && !id->empty() && *id == instanceID;
}

Result<LocalListener> acquireLocalListenerAt(HttpServer& server, const std::string& dataDir,
                                             const std::string& instanceID, int preferredPort) {
  std::string recorded = readRuntimeURL(dataDir);
  if (!recorded.empty() && runningInstanceMatches(recorded, instanceID)) {
    return LocalListener{recorded, true};
  }
  cleanupRuntimeFiles(dataDir);

  std::string preferredURL = loopbackBaseURL(preferredPort);
  if (server.bind(preferredPort)) return LocalListener{preferredURL, false};
  if (runningInstanceMatches(preferredURL, instanceID)) return LocalListener{preferredURL, true};

  auto port = server.bind(0);
  if (!port) {
    return fail(port.error().wrap(
        "could not open a local ORVANTA port: preferred 8765 was busy and dynamic-port recovery "
        "failed"));
  }
  return LocalListener{loopbackBaseURL(*port), false};
}

}  // namespace orvanta
