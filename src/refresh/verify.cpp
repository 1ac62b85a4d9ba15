// Verification of one opportunity: asking its sources again, and the job that
// writes the outcome back onto the stored record.

#include "refresh/verify.hpp"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/app.hpp"
#include "core/dates.hpp"
#include "core/jobs.hpp"
#include "core/state_store.hpp"
#include "core/text.hpp"
#include "matching/matching_pending.hpp"
#include "refresh/source_health.hpp"
#include "sources/direct_sources.hpp"
#include "sources/fetcher.hpp"
#include "sources/grants_gov.hpp"
#include "sources/nsf_catalog.hpp"
#include "sources/nsf_page.hpp"

namespace orvanta {
namespace {

constexpr std::chrono::seconds kNSFPageTimeout{15};

// The confirming records, in the order the sources were asked, and the notes
// of the run.
struct Confirmations {
  std::vector<Opportunity> records;
  std::vector<std::string> notes;

  void confirm(Opportunity record, std::string note) {
    records.push_back(std::move(record));
    notes.push_back(std::move(note));
  }
  void note(std::string text) { notes.push_back(std::move(text)); }
};

std::string joinNotes(const std::vector<std::string>& notes) {
  return fmt::format("{}", fmt::join(uniqueStrings(notes), " · "));
}

void askGrantsGov(Fetcher& fetcher, const Opportunity& target, Confirmations& out) {
  for (const SourceRef& ref : target.SourceRefs) {
    if (!toLowerUnicode(ref.Source).contains("grants.gov")) continue;
    const std::string id = trimSpace(ref.ExternalID);
    if (id.empty()) continue;
    if (auto detail = grantsGovDetail(fetcher, id)) {
      out.confirm(std::move(*detail), "Grants.gov detail API verified");
    } else {
      out.note("Grants.gov: " + detail.error().text());
    }
  }
}

bool isNSFOpportunity(const Opportunity& target) {
  return toLowerUnicode(target.Agency + " " + target.Sponsor).contains("nsf") ||
         toLowerUnicode(target.Sponsor).contains("national science foundation");
}

// The target's own page first, then its references' pages, on the NSF site only.
std::vector<std::string> nsfPageAddresses(const Opportunity& target) {
  std::vector<std::string> urls;
  if (isOnNSFSite(target.URL)) urls.push_back(target.URL);
  for (const SourceRef& ref : target.SourceRefs) {
    if (isOnNSFSite(ref.URL)) urls.push_back(ref.URL);
  }
  return uniqueStrings(urls);
}

// A page that cannot be read or parsed is no evidence either way: no note.
void askNSFPages(Fetcher& fetcher, const Opportunity& target, Confirmations& out) {
  if (!isNSFOpportunity(target)) return;
  for (const std::string& url : nsfPageAddresses(target)) {
    const FetchReply page =
        asText(fetcher.getLimitTimeout(url, Fetcher::kDefaultLimit, kNSFPageTimeout));
    if (!page.ok2xx()) continue;
    if (auto record = parseNSFPage(url, page.text(), stripHTML(page.text()))) {
      out.confirm(std::move(*record), "NSF detail page verified");
    }
  }
}

// The full catalogues are confirmed through the Grants.gov references and the
// NSF pages; running them again for one record would be a whole refresh.
bool isCollectedAgain(const SourceHealth& row) { return !isFederalCatalogSource(row.ID); }

void askDirectSource(Fetcher& fetcher, const Opportunity& target,
                     std::span<const SourceHealth> sources, Confirmations& out) {
  const SourceHealth* row = sourceHealthForOpportunity(target, sources);
  if (!row || !isCollectedAgain(*row)) return;
  CollectResult collected = collectDirectSource(fetcher, *row);
  if (collected.status != "OK" && collected.status != "WARNING") {
    out.note(row->Name + ": " + collected.message);
    return;
  }
  if (const Opportunity* found = bestVerificationCandidate(target, collected.records)) {
    out.confirm(*found, row->Name + " current catalog verified");
  } else {
    out.note(row->Name +
             ": source checked but this opportunity was not found in the current catalog (" +
             collected.message + ")");
  }
}

}  // namespace

VerificationResult verifyOneOpportunity(Fetcher& fetcher, const Opportunity& target,
                                        std::span<const SourceHealth> sources) {
  Confirmations found;
  askGrantsGov(fetcher, target, found);
  askNSFPages(fetcher, target, found);
  askDirectSource(fetcher, target, sources, found);
  if (found.records.empty()) {
    return {
        .record = {}, .notes = joinNotes(found.notes), .error = Error(std::string(kNotConfirmed))};
  }
  Opportunity result = target;
  bool material = false;
  for (const Opportunity& record : found.records) {
    material = applyVerifiedOpportunityData(result, record) || material;
  }
  found.note(material ? "source fields updated" : "no material changes detected");
  return {.record = std::move(result), .notes = joinNotes(found.notes), .error = std::nullopt};
}

namespace {

Opportunity* findOpportunity(State& state, std::string_view id) {
  for (Opportunity& o : state.Opportunities) {
    if (o.ID == id) return &o;
  }
  return nullptr;
}

std::string checkNeededMessage(const VerificationResult& result) {
  const std::string& error = result.error->text();
  return result.notes.empty() ? error : result.notes + " · " + error;
}

// Writes the outcome onto the record as it is now (it may have moved or gone
// while the sources were asked). The overlay never touches the user's marks
// and tags, so edits made during the run survive. Returns whether a verified
// change was material.
bool writeBackLocked(State& state, std::string_view id, const VerificationResult& result) {
  Opportunity* stored = findOpportunity(state, id);
  if (!stored) return false;
  if (!result.verified()) {
    stored->VerifiedAt = nowISO();
    stored->VerificationStatus = kCheckNeeded;
    stored->VerificationMessage = checkNeededMessage(result);
    return false;
  }
  const bool material = applyVerifiedOpportunityData(*stored, result.record);
  stored->VerifiedAt = nowISO();
  stored->VerificationStatus = kVerified;
  stored->VerificationMessage = result.notes;
  if (material) state.MatchingStatus = "Pending — verified opportunity changed";
  return material;
}

JobOutcome verificationOutcome(const VerificationResult& result, bool material) {
  if (!result.verified()) {
    return JobOutcome::failed(*result.error, "Verification completed with warning",
                              "Could not fully verify opportunity — see opportunity verification "
                              "status");
  }
  return JobOutcome::complete(material ? "Opportunity verified and updated · matching was not run "
                                         "automatically"
                                       : "Opportunity verified — no material source changes");
}

// The record as the verification left it, for the job's end line in the log:
// "opportunity <id>: VERIFIED · 2 source references".
std::string verificationCounts(const Opportunity* stored, std::string_view id) {
  if (!stored) return fmt::format("opportunity {} is no longer stored", id);
  return fmt::format("opportunity {}: {} · {} source references", id, stored->VerificationStatus,
                     stored->SourceRefs.size());
}

JobOutcome runVerification(App& app, const Opportunity& target,
                           const std::vector<SourceHealth>& sources, const Context& ctx) {
  auto fetcher = newFetcher(ctx);
  const VerificationResult result = verifyOneOpportunity(*fetcher, target, sources);
  bool material = false;
  std::string counts;
  {
    StateWriteLock lock(app);
    material = writeBackLocked(app.state, target.ID, result);
    counts = verificationCounts(findOpportunity(app.state, target.ID), target.ID);
  }
  saveOrLog(app, "the verification outcome");
  if (material) markMatchingPending(app, "verified opportunity changed");
  JobOutcome outcome = verificationOutcome(result, material);
  outcome.counts = std::move(counts);
  return outcome;
}

// What the job works on: copies taken when it starts, so the run needs no lock.
struct VerificationInput {
  Opportunity target;
  std::vector<SourceHealth> sources;
};

}  // namespace

bool startVerifyOpportunity(App& app, std::string_view rawID) {
  const std::string id = trimSpace(rawID);
  if (id.empty()) return false;
  auto input = std::make_shared<VerificationInput>();
  JobSpec job{
      .name = "opportunity verification",
      .start = {.stage = "Verify opportunity", .percent = 5},
      .prepareLocked =
          [id, input](App& app, JobStart& start) {
            const Opportunity* found = findOpportunity(app.state, id);
            if (!found) return false;
            input->target = *found;
            input->sources = app.state.Sources;
            start.detail = "Checking current source for " + found->Title;
            return true;
          },
      .body =
          [&app, input](const Context& ctx) {
            return runVerification(app, input->target, input->sources, ctx);
          },
  };
  return startJob(app, std::move(job));
}

}  // namespace orvanta
