// Serves the outside world of the page tests: every outside service on its own
// port of 127.0.0.1, answering from the end-to-end tests' small world (with
// the scholarly tests' Gulf Tech at OpenAlex and Crossref). Prints
// {"NAME":"origin",...} as one line, then serves until SIGTERM or SIGINT.
//   fake_world_server [--hold NAME PATH]...
// --hold keeps requests of PATH on the service NAME waiting (up to a minute),
// so a page test can watch a job that is still running.
// The NSF awards and NIH RePORTER services answer from the query-aware fakes
// of the support library: no NSF award, and one NIH project of Ada Lovelace
// at QRU (project R01GM000001), so that a funded refresh of a roster holding
// her finds one record.

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/fake_world.hpp"
#include "e2e/world_content.hpp"
#include "support/fake_crossref.hpp"
#include "support/fake_openalex.hpp"
#include "support/scholarly_world.hpp"
#include "support/fake_nih_reporter.hpp"
#include "support/fake_nsf_awards.hpp"
#include "support/fake_server.hpp"

namespace {

using orvanta::Service;
using orvanta::ServiceInfo;

const ServiceInfo* serviceNamed(std::string_view name) {
  for (const ServiceInfo& info : orvanta::serviceTable())
    if (info.name == name) return &info;
  return nullptr;
}

// The world's origin of each service, or the origin of the fake that
// replaces it.
std::string originsJSON(const orvanta::e2e::FakeWorld& world,
                        const std::vector<std::pair<Service, std::string>>& replaced) {
  std::string out = "{";
  for (const ServiceInfo& info : orvanta::serviceTable()) {
    std::string origin = world.origin(info.service);
    for (const auto& [service, other] : replaced)
      if (service == info.service) origin = other;
    if (out.size() > 1) out += ",";
    out += "\"" + std::string(info.name) + "\":\"" + origin + "\"";
  }
  return out + "}";
}

}  // namespace

int main(int argc, char** argv) {
  // Block the stop signals before the listeners start their threads, so that
  // only sigwait below receives them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  orvanta::e2e::FakeWorld world;
  orvanta::e2e::buildWorld(world, orvanta::e2e::WorldSize{});
  orvanta::fake::FakeOpenAlex openalex;
  orvanta::fake::FakeCrossref crossref;
  orvanta::test_support::fillGulfTechWorld(openalex, crossref);
  world.serve(Service::OpenAlex, openalex.handler());
  world.serve(Service::Crossref, crossref.handler());
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i + 2 < args.size() && args[i] == "--hold"; i += 3) {
    const ServiceInfo* info = serviceNamed(args[i + 1]);
    if (!info) {
      std::fprintf(stderr, "unknown service %s\n", args[i + 1].c_str());
      return 2;
    }
    world.hold(info->service, args[i + 2]);
  }
  orvanta::fake::FakeServer nsfServer;
  orvanta::fake::FakeNSFAwards nsf{nsfServer};
  orvanta::fake::FakeServer nihServer;
  orvanta::fake::FakeNIHReporter nih{nihServer};
  nih.addProject(orvanta::fake::adaLovelaceProject());
  const std::vector<std::pair<Service, std::string>> replaced = {
      {Service::NsfAwardsApi, nsfServer.origin()}, {Service::NihReporterApi, nihServer.origin()}};
  std::printf("%s\n", originsJSON(world, replaced).c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
