#include "ideamatch/idea_catalogue.hpp"

#include <atomic>
#include <mutex>

#include "ideamatch/idea_retrieval.hpp"
#include "matching/item_pool.hpp"
#include "matching/matching_workers.hpp"

namespace orvanta {
namespace {

ideaMatchPreparedCatalogue::Texts textsOf(const Opportunity& o) {
  return {o.Title, o.Directorate, o.Synopsis};
}

bool readsAs(const ideaMatchPreparedCatalogue::Texts& t, const Opportunity& o) {
  return t.Title == o.Title && t.Directorate == o.Directorate && t.Synopsis == o.Synopsis;
}

bool preparedFrom(const ideaMatchPreparedCatalogue& c, const std::vector<Opportunity>& opps) {
  if (c.Read.size() != opps.size()) return false;
  for (std::size_t i = 0; i < opps.size(); ++i)
    if (!readsAs(c.Read[i], opps[i])) return false;
  return true;
}

// Each opportunity is prepared on its own, so the preparation is spread over
// the matching workers; each writes only its own slot, which keeps the order.
// The step runs on this thread after every opportunity prepared, and a
// failing step stops the workers before their next opportunity.
Status prepareEach(const std::vector<Opportunity>& opps, const ideaMatchCatalogueStep& step,
                   std::vector<ideaMatchPreparedOpportunity>& out) {
  if (Status ok = step(0); !ok) return ok;
  out.resize(opps.size());
  std::atomic<bool> stopped{false};
  Status failed;
  runItemPool({.items = opps.size(),
               .workers = matchingWorkers(opps.size()),
               .work = [&](std::size_t i) { out[i] = ideaMatchPrepareOpportunity(opps[i]); },
               .cancelled = [&] { return stopped.load(); },
               .isStep = [](std::size_t) { return true; },
               .report =
                   [&](std::size_t done) {
                     if (stopped.load()) return;
                     if (Status ok = step(done); !ok) {
                       failed = std::move(ok);
                       stopped = true;
                     }
                   }});
  return failed;
}

Result<std::shared_ptr<const ideaMatchPreparedCatalogue>> prepareCatalogue(
    const std::vector<Opportunity>& opps, const ideaMatchCatalogueStep& step) {
  auto c = std::make_shared<ideaMatchPreparedCatalogue>();
  if (Status ok = prepareEach(opps, step, c->Opps); !ok) return fail(ok.error());
  c->Read.reserve(opps.size());
  for (const Opportunity& o : opps) c->Read.push_back(textsOf(o));
  for (const ideaMatchPreparedOpportunity& p : c->Opps) ideaMatchCountDocument(c->DF, p.TextCounts);
  return std::shared_ptr<const ideaMatchPreparedCatalogue>(std::move(c));
}

// The latest prepared catalogue.
struct KeptCatalogue {
  std::mutex Mu;
  std::shared_ptr<const ideaMatchPreparedCatalogue> Latest;  // Mu
};

KeptCatalogue& kept() {
  static KeptCatalogue k;
  return k;
}

}  // namespace

ideaMatchPreparedOpportunity ideaMatchPrepareOpportunity(const Opportunity& o) {
  return {.TextCounts = tokenize(opportunityText(o)),
          .TitleCounts = tokenize(o.Title + " " + o.Title + " " + o.Directorate),
          .Semantic = opportunitySemanticProfile(o),
          .Dims = ideaMatchOpportunityDimensions(o),
          .Mechanism = ideaMatchReadMechanism(ideaMatchOpportunityMechanismText(o))};
}

Result<std::shared_ptr<const ideaMatchPreparedCatalogue>> ideaMatchCatalogueFor(
    const std::vector<Opportunity>& opps, const ideaMatchCatalogueStep& step) {
  KeptCatalogue& k = kept();
  std::shared_ptr<const ideaMatchPreparedCatalogue> latest;
  {
    std::lock_guard lock(k.Mu);
    latest = k.Latest;
  }
  if (latest && preparedFrom(*latest, opps)) return latest;
  // The one kept is released before the next is built, so that two are
  // never held at once by the cache alone.
  latest.reset();
  {
    std::lock_guard lock(k.Mu);
    k.Latest.reset();
  }
  Result<std::shared_ptr<const ideaMatchPreparedCatalogue>> prepared = prepareCatalogue(opps, step);
  if (!prepared) return prepared;
  std::lock_guard lock(k.Mu);
  k.Latest = *prepared;
  return prepared;
}

}  // namespace orvanta
