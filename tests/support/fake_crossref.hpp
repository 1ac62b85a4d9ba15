#pragma once

// A small Crossref world on a fake server: the availability probe, the
// institution corpus (by query.affiliation) and the targeted query (by
// query.author) answered from a table of works in the documented reply form,
// with scripted statuses and a count of requests per kind.

#include <memory>
#include <string>
#include <vector>

#include "expertise/crossref_records.hpp"
#include "support/fake_server.hpp"

namespace orvanta::fake {

class FakeCrossref {
 public:
  enum class Kind { Probe, Corpus, Targeted };

  // Installs the world as the server's handler.
  explicit FakeCrossref(FakeServer& server);
  // A world served elsewhere (the end-to-end fake world) through handler().
  FakeCrossref();
  FakeHandler handler() const;

  // A work in the table. The corpus of an affiliation query holds the works
  // with an author affiliation whose name contains the query (ignoring case);
  // the targeted query holds those of them with an author whose family name
  // is a word of query.author.
  void addWork(crWork work);
  // Every affiliation query holds every work, as the real service's
  // relevance search returns works whose affiliations merely share words
  // with the query: which of them name the institution is the program's to
  // decide.
  void answerEveryAffiliationQuery();
  // The next requests of the kind get these statuses in turn with a
  // plain-text body (200 gives an empty body); then the world answers again.
  void failNext(Kind kind, std::vector<int> statuses);
  // Requests of the kind get these replies in turn, the last one for every
  // request after, until clearAnswers(): a service that keeps answering so.
  void answerAlways(Kind kind, std::vector<FakeReply> replies);
  void clearAnswers();
  // Requests of the kind seen so far (scripted ones included).
  int count(Kind kind) const;

 private:
  struct World;
  std::shared_ptr<World> world_;
};

}  // namespace orvanta::fake
