// Request bodies through the router of a loaded app, on every route that
// reads a body without starting a background job. Each input starts from the
// state the app loaded with; outside services answer 404.

#include "app/routes.hpp"

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "app/load_app.hpp"
#include "core/router.hpp"
#include "fuzz_support.hpp"

namespace {

struct RouteCall {
  std::string_view method;
  std::string_view path;
};

// The first byte of an input selects a row by its index here, and the table's size is the number
// of branches. Adding, removing or moving a row can therefore send a saved input to another route.
constexpr RouteCall kRoutes[] = {
    {"POST", "/api/funded-project"},
    {"PUT", "/api/funded-project"},
    {"DELETE", "/api/funded-project"},
    {"POST", "/api/reject-funded-project-match"},
    {"POST", "/api/qru-spa-search"},
    {"POST", "/api/funded-project-discovery"},
    {"POST", "/api/idea-match"},
    {"POST", "/api/match-threshold"},
    {"POST", "/api/toggle"},
    {"POST", "/api/add-institution"},
    {"POST", "/api/update-institution"},
    {"POST", "/api/delete-institution"},
    {"POST", "/api/add-college"},
    {"POST", "/api/update-college"},
    {"POST", "/api/delete-college"},
    {"POST", "/api/add-department"},
    {"POST", "/api/update-department"},
    {"POST", "/api/delete-department"},
    {"POST", "/api/add-faculty"},
    {"POST", "/api/update-faculty"},
    {"POST", "/api/delete-faculty"},
    {"POST", "/api/expertise-topic"},
    {"POST", "/api/opportunity-meta"},
    {"POST", "/api/news-meta"},
    {"POST", "/api/openalex-key"},
    {"POST", "/api/openai-key"},
    {"POST", "/api/export-xlsx"},
    {"POST", "/api/report"},
};

// Open calls of a finished refresh, so that the idea match reads the idea
// and every call instead of refusing for want of a catalogue.
orvanta::Opportunity openCall(std::string id, std::string title, std::string synopsis) {
  orvanta::Opportunity o;
  o.ID = std::move(id);
  o.Title = std::move(title);
  o.Synopsis = std::move(synopsis);
  o.Sponsor = "National Science Foundation";
  o.Status = "Posted";
  o.Rolling = true;
  return o;
}

// The refresh time falls on the day at which settleTime holds the clock, so the catalogue has the
// same age on every run.
void addOpenCalls(orvanta::State& s) {
  s.LastOpportunityRefresh = "2026-03-10T12:00:00Z";
  s.Opportunities.push_back(
      openCall("opp-coast", "Coastal Change Research (R01 Clinical Trial Optional)",
               "The program supports research on coastal change, sensors and sediment "
               "transport. Investigators test hypotheses with field measurements."));
  s.Opportunities.push_back(
      openCall("opp-k99", "Pathway to Independence Award (Parent K99/R00)",
               "The award supports postdoctoral researchers in a mentored career development "
               "phase. This is a K99/R00 program."));
}

// The app, the router whose routes are registered on it, and the copy of its state that is put
// back after each input. The app and router have to live as long as requests are dispatched.
struct LoadedApp {
  std::unique_ptr<orvanta::App> app;
  orvanta::Router router;
  orvanta::State initial;
};

// The function-local static runs the load once, on the first call, and later calls return the same
// object. It is never deleted, so it lasts until the process ends.
LoadedApp& loaded() {
  static LoadedApp* one = [] {
    auto* made = new LoadedApp;
    made->app = orvanta::loadAppFrom({orvanta::fuzz::freshScratchFolder().string(), "", ""});
    addOpenCalls(made->app->state);
    orvanta::registerRoutes(*made->app, made->router, [] {});
    // Copied after the open calls are added, so that they are part of what each input starts from.
    // A copy taken earlier would lose them after the first input.
    made->initial = made->app->state;
    return made;
  }();
  return *one;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvanta::fuzz::settleTime();
  // Set before the app is loaded, so that a request made during the load would get the 404 as
  // well.
  orvanta::fuzz::answerEveryRequest("", 404);
  // Loading here keeps its cost out of the first input.
  loaded();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvanta;
  LoadedApp& one = loaded();
  const auto [branch, body] = fuzz::choose(fuzz::inputText(data, size), std::size(kRoutes));
  Request req;
  req.method = std::string(kRoutes[branch].method);
  req.path = std::string(kRoutes[branch].path);
  req.body = std::string(body);
  Reply reply;
  one.router.dispatch(req, reply);
  // Taken only after dispatch has returned, because handlers lock this mutex themselves and would
  // block on a lock held here. The state is replaced under the exclusive lock, as for any other
  // writer.
  std::unique_lock lock(one.app->mu);
  one.app->state = one.initial;
  return 0;
}
