/*
 * Turns texts into embeddings and opportunities into judgments, and refuses any reply that later
 * arithmetic would misread. Embeddings are looked up in a mutex-guarded cache that the whole
 * process shares; the misses go through the replaceable provider in batches, and a batch is stored
 * only after all of it has passed the form check. A judge call builds one request body, unwraps
 * the service's reply envelope, and parses the answer text inside it as a second JSON document.
 * That document is checked both raw and decoded, since decoding alone hides missing members.
 */
#include "ideamatch/cloud_ai_service.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <type_traits>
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
  // Returns a copy made under the lock, because another thread may overwrite or clear the entry as
  // soon as the lock is released.
  std::optional<Embedding> find(const std::string& key) const {
    std::lock_guard lock(mu_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  // An existing key is overwritten, so when two threads miss the same text and both ask the
  // provider, the later store wins.
  void store(std::string key, Embedding value) {
    std::lock_guard lock(mu_);
    entries_.insert_or_assign(std::move(key), std::move(value));
  }
  void clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
  }

 private:
  // Mutable so that the const find can lock it. It guards every access to entries_, but it is not
  // held while the provider runs.
  mutable std::mutex mu_;
  std::unordered_map<std::string, Embedding> entries_;
};

// A function-local static is built once, on first use, even when several threads arrive together.
// It also avoids any dependence on the order in which globals are initialised.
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

// Macros rather than constants, because only literals join with their neighbours at compile time
// to form the one kJudgeSchema string. They are undefined again right after it.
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

// FacultyProfile is empty when no researcher is selected. The instruction covers that case by
// telling the model to set investigator_fit to 50.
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

// The fixed parts are written raw and the variable text goes through the writer's string call,
// which supplies the quotes and escapes. The raw pieces have to balance by hand: the last one
// closes the schema's format object, the text object and the whole body.
std::string judgeRequestBody(std::string_view idea, std::string_view profile,
                             const std::vector<ideaMatchAIJudgeInput>& inputs) {
  // The message is encoded to JSON here and then written as a string value below, so it is escaped
  // twice and reaches the model as JSON text, not as a nested object.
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

// An output item that carries no content decodes to an empty list and adds nothing to the answer
// text.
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
  // The pieces are joined without a separator, so an answer split over several content items
  // becomes one JSON document again.
  for (const ResponsesOutput& output : reply.Output)
    for (const ResponsesContent& content : output.Content) text += content.Text;
  return text;
}

// ---- judge answer schema

// Whether a judgment object holds key with a value, matched as the decoder
// matches it: exactly, else ignoring ASCII case.
bool holdsMember(simdjson::dom::object item, std::string_view key) {
  for (const auto& [k, v] : item) {
    // A null does not end the search: if the key appears twice, one value that is not null is
    // enough.
    if ((k == key || json::equalsIgnoringAsciiCase(k, key)) && !v.is_null()) return true;
  }
  return false;
}

// The first integer member of a judgment outside 0-100 (every integer member
// is a score), said with where it stands; nothing when all are in range.
std::optional<std::string> scoreOutsideRange(const ideaMatchAIJudge& j, const std::string& where) {
  std::optional<std::string> outside;
  // Called once for each entry of the judgment's field table. The type test happens at compile
  // time, so strings, lists and the bool cost nothing and a new integer member is checked without
  // a change here. An overall_fit of 120 in the first judgment yields "results[0].overall_fit is
  // 120, outside 0-100".
  const auto check = [&](const auto& field) {
    using Member = std::remove_cvref_t<decltype(j.*(field.member))>;
    if constexpr (std::is_same_v<Member, std::int64_t>) {
      const std::int64_t v = j.*(field.member);
      if (!outside && (v < 0 || v > 100))
        outside = fmt::format("{}.{} is {}, outside 0-100", where, field.key, v);
    }
  };
  // The fold visits the fields in table order. Later fields are still visited after a hit, but the
  // test on outside keeps the first message.
  std::apply([&](const auto&... field) { (check(field), ...); },
             jsonFields(json::Tag<ideaMatchAIJudge>{}));
  return outside;
}

// The strict schema requires every member of every judgment, and every
// score is 0-100. The decoder reads a missing member or null as empty, which
// would pass for a score of 0, and the fusion would clamp a score out of
// range into a fit: either is an answer outside the schema, not the model's
// word.
Status checkJudgeSchema(json::Element answer, const ideaMatchAIJudgeEnvelope& decoded) {
  // The raw array and the decoded list are walked in step. The raw side shows whether a key was
  // there and the decoded side gives its number: a missing confidence decodes to 0, which passes
  // the range check, so only the key lookup can catch it. An empty array passes.
  simdjson::dom::array results;
  if (answer["results"].get_array().get(results)) return fail("the answer has no results");
  std::size_t at = 0;
  for (json::Element item : results) {
    const std::string where = "results[" + std::to_string(at) + "]";
    simdjson::dom::object fields;
    if (item.get_object().get(fields)) return fail(where + " is not a judgment");
    for (std::string_view key : json::RecordDecoder<ideaMatchAIJudge>::kKeys) {
      if (!holdsMember(fields, key)) return fail(where + " has no " + std::string(key));
    }
    if (auto outside = scoreOutsideRange(decoded.Results[at], where)) return fail(*outside);
    ++at;
  }
  return {};
}

// The judgments of an answer text that holds to the schema.
Result<std::vector<ideaMatchAIJudge>> decodeJudgeAnswer(const std::string& text) {
  // The parser owns the document that answer refers to, so it has to live until decoding and
  // checking are done. The judgments hold their own strings and outlive it.
  simdjson::dom::parser parser;
  std::string repaired;
  Result<json::Element> answer = json::parseDocument(parser, text, &repaired);
  if (!answer) return fail(answer.error());
  Result<ideaMatchAIJudgeEnvelope> judged = json::decodeElement<ideaMatchAIJudgeEnvelope>(*answer);
  if (!judged) return fail(judged.error());
  // The check runs after decoding because it needs both forms. The list is moved out only once
  // every judgment has passed.
  if (Status held = checkJudgeSchema(*answer, *judged); !held) return fail(held.error());
  return std::move(judged->Results);
}

// ---- embedding form

// An embedding the fit could not be computed from, or that would give every
// opportunity a fit of 0: empty, all zero, not finite, or of another length
// than the rest of the call. Once cached it would stay for the process's
// life, so it is refused before it is kept.
Status checkEmbedding(const Embedding& e, std::size_t position, std::size_t& length) {
  // The position counts within the batch being checked, not within the caller's list of texts.
  const std::string which = "embedding " + std::to_string(position) + " from OpenAI response";
  if (e.empty()) return fail(which + " is empty");
  // One NaN or infinity would spread through the sums of a cosine and spoil the fit for every text
  // compared with it.
  if (!std::ranges::all_of(e, [](double x) { return std::isfinite(x); }))
    return fail(which + " holds a number that is not finite");
  if (std::ranges::all_of(e, [](double x) { return x == 0; })) return fail(which + " is all zero");
  // The first embedding sets the length when the cache gave none. After that the caller's variable
  // carries it across batches, so a later batch of another length is refused too.
  if (length == 0) length = e.size();
  if (e.size() != length) {
    return fail(fmt::format("embeddings from OpenAI response differ in length ({} and {} numbers)",
                            length, e.size()));
  }
  return {};
}

}  // namespace

// The key is read on each call, not captured when this global is set up.
ideaMatchEmbeddingFunc ideaMatchEmbeddingProvider = [](const Context& ctx,
                                                       const std::vector<std::string>& texts) {
  return openAIEmbedTexts(ctx, texts, configuredOpenAIKey());
};

ideaMatchJudgeFunc ideaMatchJudgeProvider = openAIJudgeBatch;

// The zero byte marks where the model name ends. Without it, model "ab" with text "c" and model
// "a" with text "bc" would hash the same bytes. Having the model in the key keeps vectors of
// different models apart.
std::string embeddingCacheKey(std::string_view model, std::string_view text) {
  std::string data(model);
  data.push_back('\0');
  data.append(text);
  return sha256Hex(data);
}

// Works in two passes: the first fills the hits and notes the index of each miss, the second
// embeds the misses and puts each vector back at its noted index, so the result follows the order
// of texts. Two equal texts in one call both miss and are both sent.
Result<std::vector<Embedding>> cachedOpenAIEmbeddings(const Context& ctx,
                                                      const std::vector<std::string>& texts) {
  EmbeddingCache& cache = ideaMatchEmbeddingCache();
  std::vector<Embedding> out(texts.size());
  std::vector<std::size_t> misses;
  std::vector<std::string> keys(texts.size());
  std::size_t length = 0;  // of every embedding of the call, once one is known
  for (std::size_t i = 0; i < texts.size(); ++i) {
    keys[i] = embeddingCacheKey(kOpenAIEmbeddingModel, texts[i]);
    if (std::optional<Embedding> hit = cache.find(keys[i])) {
      out[i] = std::move(*hit);
      // A cached vector fixes the length that new ones must have, because vectors of different
      // lengths cannot be compared.
      length = out[i].size();
    } else {
      misses.push_back(i);
    }
  }
  // With 100 misses the batches cover misses 0-47, 48-95 and 96-99. When everything was cached the
  // loop does not run and the provider is not called.
  for (std::size_t start = 0; start < misses.size(); start += kEmbeddingBatchSize) {
    const std::size_t end = std::min(misses.size(), start + kEmbeddingBatchSize);
    std::vector<std::string> batch;
    for (std::size_t m = start; m < end; ++m) batch.push_back(texts[misses[m]]);
    Result<std::vector<Embedding>> embedded = ideaMatchEmbeddingProvider(ctx, batch);
    if (!embedded) return fail(embedded.error());
    // Has to come before the loops below, which index the reply by position in the batch.
    if (embedded->size() != batch.size()) {
      return fail("embedding provider returned " + std::to_string(embedded->size()) +
                  " embeddings for " + std::to_string(batch.size()) + " texts");
    }
    // The whole batch is checked before any of it is stored, so a bad vector at the end leaves
    // none of its batch in the cache.
    for (std::size_t m = start; m < end; ++m) {
      if (Status formed = checkEmbedding((*embedded)[m - start], m - start, length); !formed)
        return fail(formed.error());
    }
    for (std::size_t m = start; m < end; ++m) {
      const std::size_t at = misses[m];
      out[at] = std::move((*embedded)[m - start]);
      // Stores a copy, since out still has to hand the vector to the caller.
      cache.store(keys[at], out[at]);
    }
  }
  return out;
}

void clearIdeaMatchEmbeddingCacheForTesting() { ideaMatchEmbeddingCache().clear(); }

// A failure at any stage fails the whole batch, and the wrapped text tells a broken reply envelope
// from a broken answer inside a good one. The judgments' ids are not compared with the ids sent.
Result<std::vector<ideaMatchAIJudge>> openAIJudgeBatch(
    const Context& ctx, std::string_view idea, std::string_view profile,
    const std::vector<ideaMatchAIJudgeInput>& inputs) {
  if (inputs.empty()) return std::vector<ideaMatchAIJudge>{};
  Result<std::string> body = openAIRequest(
      ctx, "/v1/responses", judgeRequestBody(idea, profile, inputs), configuredOpenAIKey());
  if (!body) return fail(body.error());
  Result<ResponsesEnvelope> reply = json::decodeJSON<ResponsesEnvelope>(*body);
  if (!reply) return fail(reply.error().wrap("decode Responses envelope"));
  Result<std::vector<ideaMatchAIJudge>> judged = decodeJudgeAnswer(answerText(*reply));
  if (!judged) return fail(judged.error().wrap("decode structured AI judgment"));
  return judged;
}

}  // namespace orvanta
