#include "core/instance_check.hpp"

#include <curl/curl.h>

#include <optional>
#include <string_view>

#include "core/http_server.hpp"
#include "core/runtime_files.hpp"

namespace orvanta {
namespace {

// The reply may take as long as the other copy needs to encode a large
// state; a peer that sends nothing for this long is not this program.
constexpr long kConnectMillis = 2000;
constexpr long kSilentSeconds = 30;
constexpr long kWholeCheckMillis = 10 * 60 * 1000;
// An instance id is a short digest; anything longer is not one.
constexpr std::size_t kIDCap = 256;
constexpr std::size_t kKeyCap = 16;

// Finds the top-level `instanceId` member of a JSON object read piece by
// piece, keeping nothing else: the state member ahead of it can be hundreds
// of megabytes. Escapes are kept as written (an instance id has none).
class InstanceIDScanner {
 public:
  enum class Outcome { Reading, Found, Refused };

  Outcome feed(std::string_view bytes) {
    for (char c : bytes) {
      if (outcome_ != Outcome::Reading) break;
      step(c);
    }
    return outcome_;
  }
  Outcome outcome() const { return outcome_; }
  const std::string& id() const { return id_; }

 private:
  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  void step(char c) {
    if (inString_) return stringByte(c);
    if (!started_) {
      if (blank(c)) return;
      if (c != '{') return refuse();
      started_ = true;
      depth_ = 1;
      expectKey_ = true;
      return;
    }
    if (blank(c)) return;
    bool top = depth_ == 1;
    bool atIDValue = top && awaitingID_ && !expectKey_;
    if (atIDValue && c != '"') return refuse();  // the member is not text
    switch (c) {
      case '"':
        inString_ = true;
        readingKey_ = top && expectKey_;
        capturing_ = atIDValue;
        if (readingKey_) key_.clear();
        break;
      case '{':
      case '[':
        ++depth_;
        break;
      case '}':
      case ']':
        if (--depth_ == 0) refuse();  // the object ended without the member
        break;
      case ':':
        if (top) expectKey_ = false;
        break;
      case ',':
        if (top) expectKey_ = true;
        break;
      default:
        break;
    }
  }

  void stringByte(char c) {
    if (!escaped_ && c == '"') {
      inString_ = false;
      if (readingKey_) awaitingID_ = key_ == "instanceId";
      if (capturing_) outcome_ = Outcome::Found;
      readingKey_ = capturing_ = false;
      return;
    }
    escaped_ = !escaped_ && c == '\\';
    if (readingKey_ && key_.size() <= kKeyCap) key_ += c;
    if (capturing_) {
      if (id_.size() == kIDCap) return refuse();
      id_ += c;
    }
  }

  void refuse() { outcome_ = Outcome::Refused; }

  Outcome outcome_ = Outcome::Reading;
  bool started_ = false;
  int depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
  bool expectKey_ = false;
  bool readingKey_ = false;
  bool awaitingID_ = false;
  bool capturing_ = false;
  std::string key_;
  std::string id_;
};

// Feeds the reply to the scanner; stops the transfer once it has decided.
size_t scanBody(char* data, size_t size, size_t count, void* scanner) {
  auto outcome = static_cast<InstanceIDScanner*>(scanner)->feed({data, size * count});
  return outcome == InstanceIDScanner::Outcome::Reading ? size * count : 0;
}

// The top-level instance id that GET url answers with, or nothing.
std::optional<std::string> fetchInstanceID(const std::string& url) {
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  InstanceIDScanner scanner;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectMillis);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kSilentSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kWholeCheckMillis);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, scanBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &scanner);
  curl_easy_perform(curl);  // a found id stops the transfer early, which curl reports as an error
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (status < 200 || status > 299) return std::nullopt;
  if (scanner.outcome() != InstanceIDScanner::Outcome::Found) return std::nullopt;
  return scanner.id();
}

std::string stateURL(std::string baseURL) {
  while (!baseURL.empty() && baseURL.back() == '/') baseURL.pop_back();
  return baseURL + "/api/state";
}

}  // namespace

bool runningInstanceMatches(const std::string& baseURL, const std::string& instanceID) {
  auto id = fetchInstanceID(stateURL(baseURL));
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
