#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orvanta {

// Every outside host the program calls. Each is a setting: an origin
// (scheme://host[:port], no path) that defaults to the real service and is
// overridden by the environment variable ORVANTA_URL_<NAME>, so that tests and
// end-to-end runs can point any of them at a local server.
enum class Service {
  GrantsApi,       // Grants.gov search and detail REST API
  GrantsWeb,       // Grants.gov public web site (detail pages, extract index)
  GrantsExtracts,  // storage host of the dated Grants.gov XML extracts
  NsfWeb,          // NSF public web site: pages, sitemaps, feeds, award pages
  NsfAwardsApi,    // NSF awards service
  NihReporterApi,  // NIH RePORTER search service
  NihReporterWeb,  // NIH RePORTER public web site (project pages)
  OpenAlex,        // OpenAlex API
  Crossref,        // Crossref REST API
  OpenAI,          // cloud AI service (embeddings, structured responses)
  ModelHub,        // public model hub (sentence-embedding model files)
  PackageCdn,      // public package CDN (in-browser runtime files)
  ConnectTest,     // the operating system maker's connectivity-test host
  Darpa,           // funders' own sites, one per built-in direct source
  Onr,
  ArpaE,
  DoeScience,
  NasaNspires,
  Iarpa,
  Simons,
  Sloan,
  Schmidt,
  Moore,
  Rwjf,
  Knight,
  AmazonScience,
  Microsoft,
  GoogleResearch,
  MetaAI,
  Nvidia,
  BorBoard,        // Board of Regents research-programs site
  BorAlliance,     // the materials alliance site
  BorNasaEpscor,   // the state NASA EPSCoR site
  QruWeb,          // the university's main web host
  QruBare,         // the university's bare domain (main host without "www.")
  QruEngineering,  // the college of engineering's own host
  QruDmae,         // the digital media department's own host
};

struct ServiceInfo {
  Service service;
  std::string_view name;           // UPPER_SNAKE; the variable is ORVANTA_URL_<name>
  std::string_view defaultOrigin;  // the real service
};

// All services, in the order of the enum.
std::span<const ServiceInfo> serviceTable();

// The configured origin: a test override, else the environment variable, else
// the default. Never ends with "/".
std::string serviceOrigin(Service s);

// The origin followed by path (which may carry a query); a path without a
// leading "/" gets one.
std::string serviceURL(Service s, std::string_view path);

// The real service's origin, whatever the setting.
std::string defaultServiceOrigin(Service s);

// An origin followed by path, as serviceURL joins them.
std::string originURL(std::string_view origin, std::string_view path);

// The configured origin's host, lower-cased, with ":port" when the origin names
// a port: the "domain" that host tests compare against.
std::string serviceHost(Service s);

// The environment variable that overrides a service.
std::string serviceEnvVar(Service s);

// Tests only: points one service at another origin (for example a fake server
// on 127.0.0.1) until cleared. The origin is checked like an environment value;
// an invalid one is ignored and false returned.
bool setServiceOriginForTesting(Service s, std::string_view origin);
// Tests only: drops every override and reads the environment afresh.
void resetServiceSettingsForTesting();

// Reads an origin setting: "http" or "https", "://", a host with an optional
// port, and nothing after it except closing slashes (removed). Returns the
// clean origin, or an empty text when the value is not such an origin.
std::string parseServiceOrigin(std::string_view value);

}  // namespace orvanta
