#pragma once

// A fake cloud AI service: "/v1/embeddings" answers eight positive numbers
// drawn from a hash of each text, and "/v1/responses" judges the
// opportunities of the user message from a table by opportunity id, both in
// the documented reply forms, with scripted faults. It counts the texts it
// embeds and the judge calls; the server records the headers.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ideamatch/cloud_ai_records.hpp"
#include "support/fake_server.hpp"

namespace orvanta::fake {

class FakeCloudAI {
 public:
  enum class Embeddings {
    Ordered,       // one item per text, in order
    Shuffled,      // the same items in reverse order, each with its index
    MissingIndex,  // the last text's item left out
    WrongLength,   // the first text's embedding one number short
    EmptyVector,   // the first text's embedding an empty list
    AllZero,       // the first text's embedding all zeros
    NotFinite,     // the first text's embedding holding 1e999
    Unauthorized,  // 401 with a body over 900 bytes quoting the key
    Failing,       // 503
  };
  enum class Judge {
    Envelope,       // the judgments as output_text
    ContentParts,   // output_text empty, the judgments split over two content parts
    NotEnvelope,    // a JSON array instead of the Responses object
    OutsideSchema,  // an answer whose overall_fit is a word
    NoScores,       // each id named, with its flag and lines but no score
    NullScores,     // each id named, every score null
    ScoreAbove,     // the first judgment's overall_fit 140
    ScoreBelow,     // the first judgment's confidence -1
    NoResults,      // the answer {} with no results member
    NullResults,    // the answer {"results":null}
    EmptyResults,   // the answer {"results":[]}
    FirstOnly,      // only the first id of the batch judged
    EmptyBody,      // 200 with an empty body
    Failing,        // 500 "judge overloaded for <first id> (key <the key>)"
  };

  // Installs the service as the server's handler.
  explicit FakeCloudAI(FakeServer& server);
  FakeCloudAI();
  FakeHandler handler() const;

  void setEmbeddings(Embeddings mode);
  // Every batch that holds this opportunity answers this way.
  void setJudge(const std::string& opportunityID, Judge how);
  // The judgment given for an id; without one an id gets a judgment drawn
  // from its hash.
  void setJudgment(ideaMatchAIJudge judgment);
  // Appended to the answer of every batch that holds batchID: ids outside
  // the pool, or a second judgment of an id.
  void addExtraJudgment(const std::string& batchID, ideaMatchAIJudge judgment);

  // Every text embedded so far, in the order received.
  std::vector<std::string> embeddedTexts() const;
  // The opportunity ids of every judge call, in order.
  std::vector<std::vector<std::string>> judgeBatches() const;

  // The vector the service gives a text.
  static std::vector<double> vectorFor(const std::string& text);
  // The 401 body for a key: over 900 bytes, quoting the key near its start
  // and again across byte 900.
  static std::string unauthorizedBody(const std::string& key);

 private:
  struct World;
  std::shared_ptr<World> world_;
};

}  // namespace orvanta::fake
