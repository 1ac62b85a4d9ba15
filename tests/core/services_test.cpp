/*
 * Checks how an external service's origin is parsed, chosen and joined into full addresses. The
 * choice has three levels: an origin set by a test wins over the environment variable, which wins
 * over the default in the service table. These settings are shared by the whole process, so the
 * fixture resets them before and after a test, and the test that changes the environment resets
 * again before it reads an origin.
 */
#include "core/services.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "core/defaults.hpp"

namespace orvanta {
namespace {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { resetServiceSettingsForTesting(); }
  void TearDown() override {
    // Environment variables outlive the test, so they go before the reset; otherwise later tests
    // could pick them up as overrides.
    unsetenv("ORVANTA_URL_NSF_WEB");
    unsetenv("ORVANTA_URL_OPENALEX");
    resetServiceSettingsForTesting();
  }
};

TEST_F(ServicesTest, EveryServiceHasAUniqueNameAndAValidDefaultOrigin) {
  std::set<std::string> names;
  std::set<std::string> origins;
  for (const ServiceInfo& info : serviceTable()) {
    SCOPED_TRACE(std::string(info.name));
    EXPECT_TRUE(names.insert(std::string(info.name)).second);
    EXPECT_TRUE(origins.insert(std::string(info.defaultOrigin)).second);
    // A default must already be in the parser's own output form, lower case and without a closing
    // slash, or it would not come back unchanged.
    EXPECT_EQ(parseServiceOrigin(info.defaultOrigin), info.defaultOrigin);
    EXPECT_TRUE(info.defaultOrigin.starts_with("https://"));
    // This holds only while the environment running the tests sets no valid override for the
    // service.
    EXPECT_EQ(serviceOrigin(info.service), info.defaultOrigin);
  }
}

TEST_F(ServicesTest, ParsesOrigins) {
  struct Case {
    const char* name;
    const char* value;
    const char* origin;  // empty: refused
  };
  const Case cases[] = {
      {"https host", "https://www.nsf.gov", "https://www.nsf.gov"},
      {"closing slashes dropped", "http://127.0.0.1:40123//", "http://127.0.0.1:40123"},
      {"case folded", "HTTPS://API.OpenAlex.ORG", "https://api.openalex.org"},
      {"ipv6 with port", "http://[::1]:8080", "http://[::1]:8080"},
      {"a path", "https://www.nsf.gov/funding", ""},
      {"a query", "https://www.nsf.gov?x=1", ""},
      {"other scheme", "ftp://www.nsf.gov", ""},
      {"no scheme", "www.nsf.gov", ""},
      {"bad port", "http://127.0.0.1:99999", ""},
      {"empty port", "http://127.0.0.1:", ""},
      {"empty host", "http://", ""},
      {"user information", "http://user@host", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseServiceOrigin(c.value), c.origin);
  }
}

TEST_F(ServicesTest, EnvironmentOverridesTheDefaultAndTestsOverrideBoth) {
  setenv("ORVANTA_URL_NSF_WEB", "http://127.0.0.1:40123/", 1);
  // An unusable value is no error: the service keeps its default, as the OpenAlex check shows.
  setenv("ORVANTA_URL_OPENALEX", "not an origin", 1);
  resetServiceSettingsForTesting();
  EXPECT_EQ(serviceEnvVar(Service::NsfWeb), "ORVANTA_URL_NSF_WEB");
  EXPECT_EQ(serviceOrigin(Service::NsfWeb), "http://127.0.0.1:40123");
  EXPECT_EQ(serviceOrigin(Service::OpenAlex), "https://api.openalex.org");

  EXPECT_TRUE(setServiceOriginForTesting(Service::NsfWeb, "http://127.0.0.1:5555"));
  // A refused origin returns false and leaves the earlier override, port 5555, in force.
  EXPECT_FALSE(setServiceOriginForTesting(Service::NsfWeb, "http://127.0.0.1:5555/path"));
  EXPECT_EQ(serviceOrigin(Service::NsfWeb), "http://127.0.0.1:5555");
  // The reset drops the test's override but not the variable, so the origin returns to port 40123
  // and not to the default.
  resetServiceSettingsForTesting();
  EXPECT_EQ(serviceOrigin(Service::NsfWeb), "http://127.0.0.1:40123");
}

// Every host the defaults name is a setting of the table, the department
// sites included.
TEST_F(ServicesTest, BuiltInDepartmentSitesFollowTheirSetting) {
  ASSERT_TRUE(setServiceOriginForTesting(Service::QruDmae, "http://127.0.0.1:40124"));
  EXPECT_EQ(serviceEnvVar(Service::QruDmae), "ORVANTA_URL_QRU_DMAE");
  // Starts empty, so a department missing from the list fails the comparison too.
  std::string dmae;
  for (const Department& d : builtInDepartments())
    if (d.ID == "qru-eng-dmae") dmae = d.ResearchURL;
  EXPECT_EQ(dmae, "http://127.0.0.1:40124/");
}

TEST_F(ServicesTest, ComposesURLsAndHosts) {
  EXPECT_EQ(serviceURL(Service::GrantsApi, "/v1/api/search2"),
            "https://api.grants.gov/v1/api/search2");
  // A path without a leading slash gets one, and an empty path gives the origin with a closing
  // slash.
  EXPECT_EQ(serviceURL(Service::OpenAlex, "works?per-page=1"),
            "https://api.openalex.org/works?per-page=1");
  EXPECT_EQ(serviceURL(Service::QruWeb, ""), "https://www.qru.edu/");
  EXPECT_EQ(serviceHost(Service::NsfWeb), "www.nsf.gov");
  setServiceOriginForTesting(Service::NsfWeb, "http://127.0.0.1:40123");
  EXPECT_EQ(serviceHost(Service::NsfWeb), "127.0.0.1:40123");
  EXPECT_EQ(serviceURL(Service::NsfWeb, "/robots.txt"), "http://127.0.0.1:40123/robots.txt");
}

}  // namespace
}  // namespace orvanta
