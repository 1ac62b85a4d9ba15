/*
 * Builds the table that leads each URL path to its handler. serve calls it once, before the
 * HttpServer is made from the router, so the table is complete when the first request arrives.
 * Handlers share the one App, held by reference, while the request and reply come fresh with each
 * call. No HTTP method is named here: handlers such as handleState and handleScheduler check it
 * themselves and return early on a mismatch.
 */
#include "app/routes.hpp"

#include "app/closed_query_route.hpp"
#include "app/faculty_import_routes.hpp"
#include "app/job_routes.hpp"
#include "app/key_routes.hpp"
#include "app/local_ai_routes.hpp"
#include "app/opportunity_routes.hpp"
#include "app/page_routes.hpp"
#include "app/roster_routes.hpp"
#include "app/scheduler.hpp"
#include "app/state_reply.hpp"
#include "core/app.hpp"
#include "core/connectivity.hpp"
#include "core/jobs.hpp"
#include "core/reports_files.hpp"
#include "core/settings_routes.hpp"
#include "funding/funded_project_edit.hpp"
#include "funding/funded_refresh_routes.hpp"
#include "funding/spa_import.hpp"
#include "funding/spa_search.hpp"
#include "ideamatch/discovery_routes.hpp"
#include "ideamatch/idea_match_route.hpp"
#include "reports/export_route.hpp"
#include "reports/report_route.hpp"

namespace orvanta {

// The router keeps closures that refer to app, so app must outlive every request; serve meets this
// because runApplication releases the App and it is not destroyed before the process ends.
void registerRoutes(App& app, Router& router, std::function<void()> exitProcess) {
  // Handlers that need the App get it bound here, so the table reads as one list.
  auto bind = [&app](void (*handler)(App&, const Request&, Reply&)) {
    // The handler pointer is captured by value because it is a parameter of bind and is gone once
    // bind returns; a reference to it would dangle by the first request.
    return [&app, handler](const Request& req, Reply& reply) { handler(app, req, reply); };
  };

  // Handlers passed without bind take only the request and the reply.
  router.handle("/favicon.png", serveLogo);
  router.handle("/favicon.ico", serveLogo);
  router.handle("/", serveIndexPage);
  router.handle("/api/state", bind(handleState));
  // The page polls this while a job runs, when StateReplyBuilder holds off: progress changes would
  // make it rebuild the whole state reply many times a second.
  router.handle("/api/progress", bind(handleProgress));
  router.handle("/api/local-ai/status", bind(handleLocalAIStatus));
  router.handle("/api/local-ai/prepare", bind(handleLocalAIPrepare));
  router.handle("/api/local-ai/update", bind(handleLocalAIUpdate));
  router.handle("/api/discovery-index/status", bind(handleDiscoveryIndexStatus));
  router.handle("/api/funded-project-discovery", bind(handleFundedProjectDiscovery));
  router.handle("/api/idea-match", bind(handleIdeaMatch));
  router.handle("/api/refresh-funded-projects", [&app](const Request& req, Reply& reply) {
    handleRefreshFundedProjects(app, req, reply);
  });
  router.handle("/api/refresh-funded-project-source", [&app](const Request& req, Reply& reply) {
    handleRefreshFundedProjectSource(app, req, reply);
  });
  router.handle("/api/retry-failed-funded-sources", [&app](const Request& req, Reply& reply) {
    handleRetryFailedFundedSources(app, req, reply);
  });
  router.handle("/api/funded-project", bind(handleFundedProject));
  router.handle("/api/reject-funded-project-match", bind(handleRejectFundedProjectMatch));
  // The two workbook imports are registered with handleUpload, the other routes with handle.
  router.handleUpload("/api/import-qru-spa-xlsx", bind(handleQRUSPAWorkbookImport));
  router.handle("/api/qru-spa-workbook", bind(handleQRUSPAWorkbookDownload));
  router.handle("/api/qru-spa-search", bind(handleQRUSPASearch));
  router.handle("/local-ai/worker.js", serveLocalAIWorker);
  router.handle("/local-ai/", bind(serveLocalAIAsset));
  router.handle("/api/connectivity", bind(handleConnectivity));
  router.handle("/api/opportunity-meta", bind(handleOpportunityMeta));
  router.handle("/api/news-meta", bind(handleNewsMeta));
  router.handle("/api/verify-opportunity", bind(handleVerifyOpportunity));
  router.handle("/api/match-threshold", bind(handleMatchThreshold));
  router.handle("/api/toggle", bind(handleToggle));
  // The roster handlers all have the same signature, so the compiler accepts a mismatched pair: an
  // update path given a delete handler would build.
  router.handle("/api/add-institution", bind(handleAddInstitution));
  router.handle("/api/update-institution", bind(handleUpdateInstitution));
  router.handle("/api/delete-institution", bind(handleDeleteInstitution));
  router.handle("/api/add-college", bind(handleAddCollege));
  router.handle("/api/update-college", bind(handleUpdateCollege));
  router.handle("/api/delete-college", bind(handleDeleteCollege));
  router.handle("/api/add-department", bind(handleAddDepartment));
  router.handle("/api/update-department", bind(handleUpdateDepartment));
  router.handle("/api/delete-department", bind(handleDeleteDepartment));
  router.handle("/api/add-faculty", bind(handleAddFaculty));
  router.handle("/api/update-faculty", bind(handleUpdateFaculty));
  router.handle("/api/delete-faculty", bind(handleDeleteFaculty));
  router.handle("/api/expertise-topic", bind(handleExpertiseTopic));
  router.handle("/api/faculty-import-template", handleFacultyImportTemplate);
  router.handleUpload("/api/import-faculty-xlsx", bind(handleFacultyImportXLSX));
  router.handle("/api/refresh", bind(handleRefresh));
  router.handle("/api/retry-failed-opportunity-sources", bind(handleRetryFailedOpportunitySources));
  router.handle("/api/refresh-expertise", bind(handleRefreshExpertise));
  router.handle("/api/validate-author", bind(handleValidateAuthor));
  router.handle("/api/perform-matching", bind(handlePerformMatching));
  router.handle("/api/cancel-work", bind(handleCancelWork));
  // Both cancel paths run the same handler, so a change to it affects callers of either.
  router.handle("/api/cancel-expertise", bind(handleCancelWork));
  router.handle("/api/query-closed", bind(handleQueryClosed));
  router.handle("/api/openalex-key", bind(handleOpenAlexKey));
  router.handle("/api/openai-key", bind(handleOpenAIKey));
  // The task this sets up starts a separate --update-only process, which skips its refresh while
  // this one serves the same data folder.
  router.handle("/api/scheduler", bind(handleScheduler));
  router.handle("/api/heartbeat", bind(handleHeartbeat));
  router.handle("/api/browser-closing", bind(handleBrowserClosing));
  router.handle("/api/stop-with-browser", bind(handleStopWithBrowser));
  // exitProcess is copied into the closure because the parameter ends with registerRoutes, long
  // before a shutdown request. The function serve passes ends in std::_Exit, which runs no
  // destructors, so saving must come before the call.
  router.handle("/api/shutdown", [&app, exitProcess](const Request& req, Reply& reply) {
    handleShutdown(app, req, reply, exitProcess);
  });
  router.handle("/api/export-xlsx", bind(handleExcelExport));
  router.handle("/api/report", bind(handleReport));
  // This handler wants the folder, not the App, so bind does not fit; dataDir is read anew at each
  // request.
  router.handle("/reports/", [&app](const Request& req, Reply& reply) {
    serveReportsFolder(app.dataDir, req, reply);
  });
}

}  // namespace orvanta
