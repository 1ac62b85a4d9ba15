/*
 * Answers embedding and judge requests for tests from state the test sets beforehand, kept in one
 * World shared by the FakeCloudAI object and the handlers it gives out. The handler routes a POST
 * by path to World::embed or World::judge, which parse the body, take the mutex, record what was
 * asked and then build a regular answer or the scripted fault. Vectors and unscripted judgments
 * come from a hash of the text or id, so the same input gets the same numbers in every run.
 */
#include "support/fake_cloud_ai.hpp"

#include <simdjson.h>

#include <algorithm>
#include <mutex>

#include "core/ids.hpp"
#include "json/encode.hpp"
#include "json/writer.hpp"

namespace orvanta::fake {
namespace {

// An Authorization header without the Bearer prefix comes back whole, so the error bodies quote
// whatever was sent.
std::string bearerKey(const RecordedRequest& r) {
  const std::string auth = r.header("Authorization");
  return auth.starts_with("Bearer ") ? auth.substr(7) : auth;
}

// A judgment drawn from the id's hash, for ids the test did not script.
ideaMatchAIJudge drawnJudgment(const std::string& id) {
  const std::string h = sha256Hex(id);
  // Two hex digits give 0 to 255 and the remainder by 50 gives 0 to 49: the digits ff become 255 %
  // 50 = 5, hence an OverallFit of 45. With bases from 40 to 50 every drawn score stays between 40
  // and 99.
  const auto n = [&](std::size_t at) {
    return static_cast<std::int64_t>(std::stoul(h.substr(at, 2), nullptr, 16) % 50);
  };
  ideaMatchAIJudge j;
  j.OpportunityID = id;
  j.OverallFit = 40 + n(0);
  j.ScientificFit = j.ObjectivesFit = j.MethodsFit = j.NoveltyFit = 40 + n(2);
  j.ProgramIntentFit = 45 + n(4);
  j.MechanismFit = 45 + n(6);
  j.InvestigatorFit = 50;
  j.Confidence = 50 + n(8);
  j.Why = {"Fake judge reasoning for " + id + "."};
  return j;
}

std::string jsonQuoted(std::string_view s) {
  std::string out;
  json::appendQuoted(out, s);
  return out;
}

// Judgments that name each id and carry its flag and lines, but whose
// scores are left out or null.
std::string withoutScores(const std::vector<std::string>& ids, bool asNull) {
  // The score members end in their own comma, so leaving the whole text out still gives valid
  // JSON.
  const std::string scores =
      asNull ? R"("overall_fit":null,"scientific_fit":null,"objectives_fit":null,)"
               R"("methods_fit":null,"program_intent_fit":null,"mechanism_fit":null,)"
               R"("novelty_fit":null,"investigator_fit":null,"confidence":null,)"
             : "";
  std::string out = R"({"results":[)";
  for (const std::string& id : ids) {
    // After an item the text ends in a brace, so only the first item goes without a comma.
    if (out.back() != '[') out += ',';
    out += R"({"opportunity_id":)" + jsonQuoted(id) + "," + scores +
           R"("mechanism_mismatch":false,"why":["Looks relevant."],"concerns":[],)"
           R"("positioning":[]})";
  }
  return out + "]}";
}

// The answer is itself JSON carried as a string member, so it is quoted once more here and the
// client has to parse twice.
std::string envelopeReply(const std::string& answer) {
  return R"({"output_text":)" + jsonQuoted(answer) + R"(,"output":[]})";
}

std::string contentPartsReply(const std::string& answer) {
  // The cut falls at half the bytes, wherever that lands in the JSON: 101 bytes split into 50 and
  // 51. Neither part parses alone; they must be joined in order.
  const std::size_t half = answer.size() / 2;
  return R"({"output_text":"","output":[{"content":[{"type":"output_text","text":)" +
         jsonQuoted(answer.substr(0, half)) + R"(},{"type":"output_text","text":)" +
         jsonQuoted(answer.substr(half)) + "}]}]}";
}

}  // namespace

// The mutex guards all the other fields. Handlers hold it until their reply is built, so a setter
// called meanwhile takes effect from the next request.
struct FakeCloudAI::World {
  mutable std::mutex mu;
  Embeddings embeddings = Embeddings::Ordered;
  std::map<std::string, Judge> judges;
  std::map<std::string, ideaMatchAIJudge> judgments;
  std::map<std::string, std::vector<ideaMatchAIJudge>> extras;
  std::vector<std::string> embedded;
  std::vector<std::vector<std::string>> batches;

  FakeReply embed(const RecordedRequest& r) {
    simdjson::dom::parser parser;
    simdjson::dom::element body;
    if (parser.parse(r.body).get(body)) return FakeReply::json(R"({"error":"bad json"})", 400);
    std::vector<std::string> texts;
    for (simdjson::dom::element t : body["input"].get_array())
      texts.emplace_back(t.get_string().value());
    std::lock_guard lock(mu);
    // Recorded before the fault is chosen, so embeddedTexts() also holds the texts of requests
    // answered 401 or 503.
    embedded.insert(embedded.end(), texts.begin(), texts.end());
    if (embeddings == Embeddings::Unauthorized) {
      return FakeReply::json(unauthorizedBody(bearerKey(r)), 401);
    }
    if (embeddings == Embeddings::Failing) return FakeReply::text("embeddings unavailable", 503);
    // The order holds input positions, not items: three texts give 0, 1, 2, or 2, 1, 0 when
    // shuffled, or 0, 1 with the last one missing. Each item reports its input position as its
    // index.
    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (embeddings == Embeddings::Shuffled) std::reverse(order.begin(), order.end());
    if (embeddings == Embeddings::MissingIndex && !order.empty()) order.pop_back();
    std::string out = R"({"object":"list","data":[)";
    for (std::size_t i : order) {
      std::vector<double> v = vectorFor(texts[i]);
      // Position 0 is the first text of the request, wherever its item stands in the reply.
      if (i == 0) spoilFirst(v);
      if (out.back() != '[') out += ',';
      out += R"({"object":"embedding","index":)" + std::to_string(i) + R"(,"embedding":[)";
      for (std::size_t k = 0; k < v.size(); ++k) {
        if (k > 0) out += ',';
        // 1e999 is a well-formed JSON number beyond the range of a double, so it is written as
        // text and not through appendFloat.
        if (embeddings == Embeddings::NotFinite && i == 0 && k == 0) {
          out += "1e999";
        } else {
          json::appendFloat(out, v[k]);
        }
      }
      out += "]}";
    }
    out += R"(],"model":"text-embedding-3-large"})";
    return FakeReply::json(out);
  }

  // Reads the mode without locking, since embed already holds the mutex and locking it twice on
  // one thread is undefined. Modes other than these three leave the vector as it is.
  void spoilFirst(std::vector<double>& v) const {
    if (embeddings == Embeddings::WrongLength) v.pop_back();
    if (embeddings == Embeddings::EmptyVector) v.clear();
    if (embeddings == Embeddings::AllZero) std::fill(v.begin(), v.end(), 0.0);
  }

  FakeReply judge(const RecordedRequest& r) {
    // A parser owns the document its elements point into, so the request and the message inside it
    // get one each.
    simdjson::dom::parser outer, inner;
    simdjson::dom::element body, user;
    if (outer.parse(r.body).get(body)) return FakeReply::json(R"({"error":"bad json"})", 400);
    // The second input item is the user message, whose content is JSON text and needs a parse of
    // its own.
    std::string_view content = body["input"].at(1)["content"].get_string().value();
    if (inner.parse(std::string(content)).get(user))
      return FakeReply::text("bad user message", 400);
    std::vector<std::string> ids;
    for (simdjson::dom::element o : user["opportunities"].get_array())
      ids.emplace_back(o["opportunity_id"].get_string().value());

    std::lock_guard lock(mu);
    // Recorded before the reply is chosen, so failed judge calls count as batches too; requests
    // that do not parse never get here.
    batches.push_back(ids);
    Judge how = Judge::Envelope;
    ideaMatchAIJudgeEnvelope answer;
    for (const std::string& id : ids) {
      // The last scripted id in the batch decides, and unscripted ids change nothing: with a set
      // to Failing and b to NullScores, the batch a, b answers NullScores.
      if (auto j = judges.find(id); j != judges.end()) how = j->second;
      auto scripted = judgments.find(id);
      answer.Results.push_back(scripted != judgments.end() ? scripted->second : drawnJudgment(id));
    }
    // Extras go in after the whole batch, so the first result still belongs to the first id, which
    // the ScoreAbove, ScoreBelow and FirstOnly cases rely on.
    for (const std::string& id : ids) {
      if (auto e = extras.find(id); e != extras.end())
        answer.Results.insert(answer.Results.end(), e->second.begin(), e->second.end());
    }
    const std::string text = json::encodeJSON(answer);
    switch (how) {
      case Judge::Envelope:
        return FakeReply::json(envelopeReply(text));
      case Judge::ContentParts:
        return FakeReply::json(contentPartsReply(text));
      case Judge::NotEnvelope:
        return FakeReply::json(R"(["not","a","Responses","object"])");
      case Judge::OutsideSchema:
        return FakeReply::json(envelopeReply(R"({"results":[{"opportunity_id":")" + ids.front() +
                                             R"(","overall_fit":"high"}]})"));
      case Judge::Failing:
        return FakeReply::text(
            "judge overloaded for " + ids.front() + " (key " + bearerKey(r) + ")", 500);
      case Judge::NoScores:
      case Judge::NullScores:
        return FakeReply::json(envelopeReply(withoutScores(ids, how == Judge::NullScores)));
      case Judge::ScoreAbove:
        // The text above was encoded before this change, so the answer is encoded again.
        answer.Results.front().OverallFit = 140;
        return FakeReply::json(envelopeReply(json::encodeJSON(answer)));
      case Judge::ScoreBelow:
        answer.Results.front().Confidence = -1;
        return FakeReply::json(envelopeReply(json::encodeJSON(answer)));
      case Judge::NoResults:
        return FakeReply::json(envelopeReply("{}"));
      case Judge::NullResults:
        return FakeReply::json(envelopeReply(R"({"results":null})"));
      case Judge::EmptyResults:
        return FakeReply::json(envelopeReply(R"({"results":[]})"));
      case Judge::FirstOnly:
        // Drops the extra judgments along with those of the later ids.
        answer.Results.resize(1);
        return FakeReply::json(envelopeReply(json::encodeJSON(answer)));
      case Judge::EmptyBody:
        return FakeReply::json("");
    }
    return FakeReply::text("unreachable", 500);
  }
};

FakeCloudAI::FakeCloudAI() : world_(std::make_shared<World>()) {}

// Delegating first creates the world that handler() then copies.
FakeCloudAI::FakeCloudAI(FakeServer& server) : FakeCloudAI() { server.setHandler(handler()); }

FakeHandler FakeCloudAI::handler() const {
  // The handler holds its own share of the world, so it stays usable after the FakeCloudAI object
  // is gone.
  return [world = world_](const RecordedRequest& r) -> std::optional<FakeReply> {
    if (r.method != "POST") return std::nullopt;
    if (r.path == "/v1/embeddings") return world->embed(r);
    if (r.path == "/v1/responses") return world->judge(r);
    return std::nullopt;
  };
}

void FakeCloudAI::setEmbeddings(Embeddings mode) {
  std::lock_guard lock(world_->mu);
  world_->embeddings = mode;
}

void FakeCloudAI::setJudge(const std::string& opportunityID, Judge how) {
  std::lock_guard lock(world_->mu);
  world_->judges[opportunityID] = how;
}

void FakeCloudAI::setJudgment(ideaMatchAIJudge judgment) {
  std::lock_guard lock(world_->mu);
  // The key is read before the assignment moves the judgment. A second judgment for the same id
  // replaces the first.
  world_->judgments[judgment.OpportunityID] = std::move(judgment);
}

void FakeCloudAI::addExtraJudgment(const std::string& batchID, ideaMatchAIJudge judgment) {
  std::lock_guard lock(world_->mu);
  world_->extras[batchID].push_back(std::move(judgment));
}

std::vector<std::string> FakeCloudAI::embeddedTexts() const {
  std::lock_guard lock(world_->mu);
  return world_->embedded;
}

std::vector<std::vector<std::string>> FakeCloudAI::judgeBatches() const {
  std::lock_guard lock(world_->mu);
  return world_->batches;
}

std::vector<double> FakeCloudAI::vectorFor(const std::string& text) {
  const std::string h = sha256Hex(text);
  std::vector<double> v;
  for (std::size_t i = 0; i < 8; ++i) {
    // Adding 1 keeps each number above zero: 00 gives 1/256 and ff gives 256/256 = 1. The eight
    // numbers use the first 16 hex digits.
    v.push_back(static_cast<double>(std::stoul(h.substr(2 * i, 2), nullptr, 16) + 1) / 256);
  }
  return v;
}

std::string FakeCloudAI::unauthorizedBody(const std::string& key) {
  std::string body = R"({"error":{"message":"Incorrect API key provided: )" + key +
                     R"(. You can find your API key in your account settings.","padding":")";
  // Pads the body to 896 bytes, or not at all if it is longer already. After padding, the second
  // copy of the key starts at byte 896, so a 20-byte key spans bytes 896 to 915 and a cut at 900
  // leaves 4 bytes of it.
  body.append(std::max<std::size_t>(896, body.size()) - body.size(), 'x');
  body += key + R"( repeated","type":"invalid_request_error","code":"invalid_api_key"}})";
  return body;
}

}  // namespace orvanta::fake
