#pragma once

// A small OpenAlex world on a fake server: institutions, authors (by id, by
// ORCID and by name search, with or without the institution filter) and
// their works, answered from the decoded query in the documented reply forms.

#include <memory>
#include <string>
#include <vector>

#include "expertise/openalex_records.hpp"
#include "support/fake_server.hpp"

namespace orvanta::fake {

class FakeOpenAlex {
 public:
  // Installs the world as the server's handler. Requests without an api_key
  // are refused with 403.
  explicit FakeOpenAlex(FakeServer& server);
  // A world served elsewhere (the end-to-end fake world) through handler().
  FakeOpenAlex();
  FakeHandler handler() const;

  void addInstitution(oaInstitution institution);
  // The author and the works it wrote (its id joins their authorships).
  void addAuthor(oaAuthor author, std::vector<oaWork> works = {});
  // The next requests to path (exactly, e.g. "/authors") get these statuses
  // in turn with a plain-text body; then the world answers again.
  void failNext(std::string path, std::vector<int> statuses);
  // Requests to path get these replies in turn, the last one for every
  // request after, until clearAnswers(): a service that keeps answering so.
  void answerAlways(std::string path, std::vector<FakeReply> replies);
  void clearAnswers();

  // "https://openalex.org/" + bare id, the identifier form OpenAlex sends.
  static std::string uri(std::string_view bareID);

 private:
  struct World;
  std::shared_ptr<World> world_;
};

}  // namespace orvanta::fake
