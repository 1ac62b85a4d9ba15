#include "ideamatch/cloud_ai_service.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "core/api_keys.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

// ---- embedding cache

class EmbeddingCache {
 public:
  std::optional<Embedding> find(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  void store(std::string key, Embedding value) {
    std::lock_guard lock(mu_);
    entries_.insert_or_assign(std::move(key), std::move(value));
  }
  void clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, Embedding> entries_;
};

EmbeddingCache& ideaMatchEmbeddingCache() {
  static EmbeddingCache cache;
  return cache;
}

// ---- judge wire form

constexpr std::string_view kJudgeInstruction =
    "You are ORVANTA's scientific funding-fit judge. Score each opportunity only against the "
    "current solicitation text supplied with it, conservatively and from evidence in that text. "
    "Do not reward generic keyword overlap. Keep scientific topic fit separate from programme "
    "intent and from the funding mechanism. Historical award precedent is context, never proof "
    "of current eligibility. Broad or cross-cutting mechanisms (CAREER, general investigator "
    "awards, umbrella programmes) may fit an idea even when the solicitation does not repeat its "
    "vocabulary: reason from the programme's purpose, mechanism, eligibility and scope. "
    "overall_fit is the fit of the idea to the current solicitation; do not lower it because the "
    "researcher's publications use other words. Score investigator_fit separately, 0-100, from "
    "the supplied researcher profile and any mechanism-specific investigator requirements; set "
    "it to 50 when no profile is supplied. Do not penalise novelty because the researcher has "
    "not yet published on the exact topic. When the idea is research but the call is mainly "
    "training, instrumentation, commercialisation, centre-building, workforce, fellowship or "
    "another incompatible mechanism, set mechanism_mismatch to true and overall_fit below 50. Do "
    "not invent eligibility or solicitation requirements. Return one result for every "
    "opportunity_id supplied.";

#define ORVANTA_SCORE R"({"type":"integer","minimum":0,"maximum":100})"
#define ORVANTA_LINES R"({"type":"array","maxItems":4,"items":{"type":"string"}})"
// Every member required, in the order of the judgment record.
constexpr std::string_view kJudgeSchema =
    R"({"type":"object","additionalProperties":false,"properties":{"results":{"type":"array",)"
    R"("items":{"type":"object","additionalProperties":false,"properties":{)"
    R"("opportunity_id":{"type":"string"},)"
    R"("overall_fit":)" ORVANTA_SCORE R"(,"scientific_fit":)" ORVANTA_SCORE
    R"(,"objectives_fit":)" ORVANTA_SCORE R"(,"methods_fit":)" ORVANTA_SCORE
    R"(,"program_intent_fit":)" ORVANTA_SCORE R"(,"mechanism_fit":)" ORVANTA_SCORE
    R"(,"novelty_fit":)" ORVANTA_SCORE R"(,"investigator_fit":)" ORVANTA_SCORE
    R"(,"confidence":)" ORVANTA_SCORE R"(,"mechanism_mismatch":{"type":"boolean"})"
    R"(,"why":)" ORVANTA_LINES R"(,"concerns":)" ORVANTA_LINES R"(,"positioning":)" ORVANTA_LINES
    R"(},"required":["opportunity_id","overall_fit","scientific_fit","objectives_fit",)"
    R"("methods_fit","program_intent_fit","mechanism_fit","novelty_fit","investigator_fit",)"
    R"("confidence","mechanism_mismatch","why","concerns","positioning"]}}},)"
    R"("required":["results"]})";
#undef ORVANTA_SCORE
#undef ORVANTA_LINES

struct JudgeUserMessage {
  std::string Idea{};
  std::string FacultyProfile{};
  std::vector<ideaMatchAIJudgeInput> Opportunities{};
};

inline constexpr auto jsonFields(json::Tag<JudgeUserMessage>) {
  using R = JudgeUserMessage;
  return std::tuple{json::field("idea", &R::Idea),
                    json::field("faculty_profile", &R::FacultyProfile),
                    json::field("opportunities", &R::Opportunities)};
}

std::string judgeRequestBody(std::string_view idea, std::string_view profile,
                             const std::vector<ideaMatchAIJudgeInput>& inputs) {
  const std::string user =
      json::encodeJSON(JudgeUserMessage{std::string(idea), std::string(profile), inputs});
  std::string out;
  json::Writer w(out);
  w.raw('{');
  w.key("model", true);
  w.string(kOpenAIJudgeModel);
  w.key("reasoning", false);
  w.raw(R"({"effort":"high"})");
  w.key("input", false);
  w.raw(R"([{"role":"system","content":)");
  w.string(kJudgeInstruction);
  w.raw(R"(},{"role":"user","content":)");
  w.string(user);
  w.raw("}]");
  w.key("text", false);
  w.raw(R"({"format":{"type":"json_schema","name":"orvanta_idea_match_judgment","strict":true,)"
        R"("schema":)");
  w.raw(kJudgeSchema);
  w.raw("}}}");
  return out;
}

struct ResponsesContent {
  std::string Type{};
  std::string Text{};
};
inline constexpr auto jsonFields(json::Tag<ResponsesContent>) {
  return std::tuple{json::field("type", &ResponsesContent::Type),
                    json::field("text", &ResponsesContent::Text)};
}

struct ResponsesOutput {
  std::vector<ResponsesContent> Content{};
};
inline constexpr auto jsonFields(json::Tag<ResponsesOutput>) {
  return std::tuple{json::field("content", &ResponsesOutput::Content)};
}

struct ResponsesEnvelope {
  std::string OutputText{};
  std::vector<ResponsesOutput> Output{};
};
inline constexpr auto jsonFields(json::Tag<ResponsesEnvelope>) {
  return std::tuple{json::field("output_text", &ResponsesEnvelope::OutputText),
                    json::field("output", &ResponsesEnvelope::Output)};
}

// The trimmed output_text; when empty, every content text in order.
std::string answerText(const ResponsesEnvelope& reply) {
  std::string text = trimSpace(reply.OutputText);
  if (!text.empty()) return text;
  for (const ResponsesOutput& output : reply.Output)
    for (const ResponsesContent& content : output.Content) text += content.Text;
  return text;
}

}  // namespace

ideaMatchEmbeddingFunc ideaMatchEmbeddingProvider = [](const Context& ctx,
                                                       const std::vector<std::string>& texts) {
  return openAIEmbedTexts(ctx, texts, configuredOpenAIKey());
};

ideaMatchJudgeFunc ideaMatchJudgeProvider = openAIJudgeBatch;

std::string embeddingCacheKey(std::string_view model, std::string_view text) {
  std::string data(model);
  data.push_back('\0');
  data.append(text);
  return sha256Hex(data);
}

Result<std::vector<Embedding>> cachedOpenAIEmbeddings(const Context& ctx,
                                                      const std::vector<std::string>& texts) {
  EmbeddingCache& cache = ideaMatchEmbeddingCache();
  std::vector<Embedding> out(texts.size());
  std::vector<std::size_t> misses;
  std::vector<std::string> keys(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    keys[i] = embeddingCacheKey(kOpenAIEmbeddingModel, texts[i]);
    if (std::optional<Embedding> hit = cache.find(keys[i])) {
      out[i] = std::move(*hit);
    } else {
      misses.push_back(i);
    }
  }
  for (std::size_t start = 0; start < misses.size(); start += kEmbeddingBatchSize) {
    const std::size_t end = std::min(misses.size(), start + kEmbeddingBatchSize);
    std::vector<std::string> batch;
    for (std::size_t m = start; m < end; ++m) batch.push_back(texts[misses[m]]);
    Result<std::vector<Embedding>> embedded = ideaMatchEmbeddingProvider(ctx, batch);
    if (!embedded) return fail(embedded.error());
    if (embedded->size() != batch.size()) {
      return fail("embedding provider returned " + std::to_string(embedded->size()) +
                  " embeddings for " + std::to_string(batch.size()) + " texts");
    }
    for (std::size_t m = start; m < end; ++m) {
      const std::size_t at = misses[m];
      out[at] = std::move((*embedded)[m - start]);
      cache.store(keys[at], out[at]);
    }
  }
  return out;
}

void clearIdeaMatchEmbeddingCacheForTesting() { ideaMatchEmbeddingCache().clear(); }

Result<std::vector<ideaMatchAIJudge>> openAIJudgeBatch(
    const Context& ctx, std::string_view idea, std::string_view profile,
    const std::vector<ideaMatchAIJudgeInput>& inputs) {
  if (inputs.empty()) return std::vector<ideaMatchAIJudge>{};
  Result<std::string> body = openAIRequest(
      ctx, "/v1/responses", judgeRequestBody(idea, profile, inputs), configuredOpenAIKey());
  if (!body) return fail(body.error());
  Result<ResponsesEnvelope> reply = json::decodeJSON<ResponsesEnvelope>(*body);
  if (!reply) return fail(reply.error().wrap("decode Responses envelope"));
  Result<ideaMatchAIJudgeEnvelope> judged =
      json::decodeJSON<ideaMatchAIJudgeEnvelope>(answerText(*reply));
  if (!judged) return fail(judged.error().wrap("decode structured AI judgment"));
  return std::move(judged->Results);
}

}  // namespace orvanta
