/*
 * Decides the origin at which each outside service is reached, and builds URLs on it. The table
 * lists the services in enum order, so an enum value serves as the index into the table and into
 * both arrays of the settings. A lookup takes a test override first, then the value resolved
 * earlier, and reads the environment only when neither exists. Overrides and environment values
 * both pass through parseServiceOrigin, which leaves them lower-cased and without a trailing
 * slash.
 */
#include "core/services.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "core/log.hpp"
#include "core/text.hpp"

namespace orvanta {
namespace {

// The name completes the environment variable: "CROSSREF" is read from ORVANTA_URL_CROSSREF.
// Default origins do not go through parseServiceOrigin, so write them here in its form: a scheme,
// "://" and a host, with no trailing slash.
constexpr std::array kServices = {
    ServiceInfo{Service::GrantsApi, "GRANTS_API", "https://api.grants.gov"},
    ServiceInfo{Service::GrantsWeb, "GRANTS_WEB", "https://www.grants.gov"},
    ServiceInfo{Service::GrantsExtracts, "GRANTS_EXTRACTS",
                "https://prod-grants-gov-chatbot.s3.amazonaws.com"},
    ServiceInfo{Service::NsfWeb, "NSF_WEB", "https://www.nsf.gov"},
    ServiceInfo{Service::NsfAwardsApi, "NSF_AWARDS_API", "https://api.nsf.gov"},
    ServiceInfo{Service::NihReporterApi, "NIH_REPORTER_API", "https://api.reporter.nih.gov"},
    ServiceInfo{Service::NihReporterWeb, "NIH_REPORTER_WEB", "https://reporter.nih.gov"},
    ServiceInfo{Service::OpenAlex, "OPENALEX", "https://api.openalex.org"},
    ServiceInfo{Service::Crossref, "CROSSREF", "https://api.crossref.org"},
    ServiceInfo{Service::OpenAI, "OPENAI", "https://api.openai.com"},
    ServiceInfo{Service::ModelHub, "MODEL_HUB", "https://huggingface.co"},
    ServiceInfo{Service::PackageCdn, "PACKAGE_CDN", "https://cdn.jsdelivr.net"},
    ServiceInfo{Service::ConnectTest, "CONNECT_TEST", "https://www.msftconnecttest.com"},
    ServiceInfo{Service::Darpa, "DARPA", "https://www.darpa.mil"},
    ServiceInfo{Service::Onr, "ONR", "https://www.onr.navy.mil"},
    ServiceInfo{Service::ArpaE, "ARPA_E", "https://arpa-e-foa.energy.gov"},
    ServiceInfo{Service::DoeScience, "DOE_SCIENCE", "https://science.osti.gov"},
    ServiceInfo{Service::NasaNspires, "NASA_NSPIRES", "https://nspires.nasaprs.com"},
    ServiceInfo{Service::Iarpa, "IARPA", "https://www.iarpa.gov"},
    ServiceInfo{Service::Simons, "SIMONS", "https://www.simonsfoundation.org"},
    ServiceInfo{Service::Sloan, "SLOAN", "https://sloan.org"},
    ServiceInfo{Service::Schmidt, "SCHMIDT", "https://www.schmidtsciences.org"},
    ServiceInfo{Service::Moore, "MOORE", "https://www.moore.org"},
    ServiceInfo{Service::Rwjf, "RWJF", "https://www.rwjf.org"},
    ServiceInfo{Service::Knight, "KNIGHT", "https://knightfoundation.org"},
    ServiceInfo{Service::AmazonScience, "AMAZON_SCIENCE", "https://www.amazon.science"},
    ServiceInfo{Service::Microsoft, "MICROSOFT", "https://www.microsoft.com"},
    ServiceInfo{Service::GoogleResearch, "GOOGLE_RESEARCH", "https://research.google"},
    ServiceInfo{Service::MetaAI, "META_AI", "https://ai.meta.com"},
    ServiceInfo{Service::Nvidia, "NVIDIA", "https://www.nvidia.com"},
    ServiceInfo{Service::BorBoard, "BOR_BOARD", "https://www.bvregents.edu"},
    ServiceInfo{Service::BorAlliance, "BOR_ALLIANCE", "https://www.bvmda.org"},
    ServiceInfo{Service::BorNasaEpscor, "BOR_NASA_EPSCOR", "https://www.bvspacegrant.org"},
    ServiceInfo{Service::QruWeb, "QRU_WEB", "https://www.qru.edu"},
    ServiceInfo{Service::QruBare, "QRU_BARE", "https://qru.edu"},
    ServiceInfo{Service::QruEngineering, "QRU_ENGINEERING", "https://eng.qru.edu"},
    ServiceInfo{Service::QruDmae, "QRU_DMAE", "https://dmae.qru.edu"},
};

// Runs at compile time. A row out of place stops the build, where it would otherwise give one
// service the origin of another.
constexpr bool tableFollowsEnum() {
  for (size_t i = 0; i < kServices.size(); ++i)
    if (static_cast<size_t>(kServices[i].service) != i) return false;
  return true;
}
static_assert(tableFollowsEnum(), "kServices must list every Service in enum order");

// Where each origin comes from, resolved lazily: an override set by a test,
// else the environment value read once.
struct Settings {
  // Guards both arrays; hold it for every read and write of them.
  std::mutex mu;
  std::array<std::optional<std::string>, kServices.size()> overrides;
  // An empty entry means not looked up yet. The default is stored here too, so an unset variable
  // is not read again.
  std::array<std::optional<std::string>, kServices.size()> resolved;
};

// The static is built on the first call, and the language makes that first call safe across
// threads.
Settings& settings() {
  static Settings s;
  return s;
}

size_t indexOf(Service s) { return static_cast<size_t>(s); }

// Capitals are missing because parseServiceOrigin lower-cases the text before it checks the host.
bool isHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool validHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {  // IPv6 literal
    // The size test refuses "[]", which has brackets but no address between them.
    if (host.back() != ']' || host.size() < 3) return false;
    for (char c : host.substr(1, host.size() - 2))
      if (!(isHostChar(c) || c == ':')) return false;
    return true;
  }
  for (char c : host)
    if (!isHostChar(c)) return false;
  return true;
}

bool validPort(std::string_view port) {
  int value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  // The whole text must be digits that fit: "80a" stops early, an empty port gives an error, and 0
  // and 65536 are out of range.
  return ec == std::errc() && end == port.data() + port.size() && value > 0 && value <= 65535;
}

// Splits "host[:port]" (the host may be a bracketed IPv6 literal).
std::pair<std::string_view, std::string_view> splitHostPort(std::string_view authority) {
  // A "]" after the last colon means the colon belongs to an IPv6 address: "[::1]" is all host,
  // while "[::1]:8080" splits into "[::1]" and "8080".
  size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos || authority.find(']', colon) != std::string_view::npos)
    return {authority, {}};
  return {authority.substr(0, colon), authority.substr(colon + 1)};
}

// An unset or empty variable quietly gives the default; a malformed one gives it with a log line.
// serviceOrigin calls this with the settings lock held, so nothing in here may call serviceOrigin.
std::string resolveFromEnvironment(const ServiceInfo& info) {
  std::string var = "ORVANTA_URL_" + std::string(info.name);
  const char* value = std::getenv(var.c_str());
  if (!value || !*value) return std::string(info.defaultOrigin);
  std::string origin = parseServiceOrigin(value);
  if (origin.empty()) {
    ORV_LOG("ignoring {}: not an http(s) origin; using {}", var, info.defaultOrigin);
    return std::string(info.defaultOrigin);
  }
  return origin;
}

}  // namespace

std::span<const ServiceInfo> serviceTable() { return kServices; }

std::string parseServiceOrigin(std::string_view value) {
  std::string text = asciiLower(value);
  while (!text.empty() && text.back() == '/') text.pop_back();
  size_t sep = text.find("://");
  if (sep == std::string::npos) return {};
  std::string_view scheme = std::string_view(text).substr(0, sep);
  if (scheme != "http" && scheme != "https") return {};
  std::string_view authority = std::string_view(text).substr(sep + 3);
  auto [host, port] = splitHostPort(authority);
  if (!validHost(host)) return {};
  // The sizes differ exactly when a colon was split off, so "host:" is refused for its empty port
  // instead of passing as a host without one.
  if (authority.size() != host.size() && !validPort(port)) return {};
  return text;
}

// Returns a copy, so the caller holds nothing that the lock protects.
std::string serviceOrigin(Service s) {
  Settings& st = settings();
  std::lock_guard lock(st.mu);
  size_t i = indexOf(s);
  if (st.overrides[i]) return *st.overrides[i];
  // A later change to the environment goes unseen until the settings are reset.
  if (!st.resolved[i]) st.resolved[i] = resolveFromEnvironment(kServices[i]);
  return *st.resolved[i];
}

std::string originURL(std::string_view origin, std::string_view path) {
  std::string url(origin);
  // An empty path gives the origin with a single slash.
  if (path.empty() || path.front() != '/') url += '/';
  url += path;
  return url;
}

std::string serviceURL(Service s, std::string_view path) {
  return originURL(serviceOrigin(s), path);
}

std::string defaultServiceOrigin(Service s) {
  return std::string(kServices[indexOf(s)].defaultOrigin);
}

std::string serviceHost(Service s) {
  std::string origin = serviceOrigin(s);
  return origin.substr(origin.find("://") + 3);
}

std::string serviceEnvVar(Service s) {
  return "ORVANTA_URL_" + std::string(kServices[indexOf(s)].name);
}

bool setServiceOriginForTesting(Service s, std::string_view origin) {
  std::string clean = parseServiceOrigin(origin);
  // A refused origin leaves any earlier override in force.
  if (clean.empty()) return false;
  Settings& st = settings();
  std::lock_guard lock(st.mu);
  st.overrides[indexOf(s)] = std::move(clean);
  return true;
}

// Clears the resolved values as well, so the next lookup reads the environment afresh.
void resetServiceSettingsForTesting() {
  Settings& st = settings();
  std::lock_guard lock(st.mu);
  st.overrides = {};
  st.resolved = {};
}

}  // namespace orvanta
