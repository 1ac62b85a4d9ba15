#include "ideamatch/openai_client.hpp"

#include <fmt/format.h>

#include "core/services.hpp"
#include "core/text.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "sources/http_client.hpp"

namespace orvanta {
namespace {

constexpr size_t kReplyLimit = 16u << 20;
constexpr auto kRequestTimeout = std::chrono::seconds(90);

struct EmbeddingsRequest {
  std::string Model = "text-embedding-3-large";
  List<std::string> Input{};
};
inline constexpr auto jsonFields(json::Tag<EmbeddingsRequest>) {
  using R = EmbeddingsRequest;
  return std::tuple{json::field("model", &R::Model), json::field("input", &R::Input)};
}

struct EmbeddingItem {
  std::int64_t Index = 0;
  List<double> Embedding{};
};
inline constexpr auto jsonFields(json::Tag<EmbeddingItem>) {
  using R = EmbeddingItem;
  return std::tuple{json::field("index", &R::Index), json::field("embedding", &R::Embedding)};
}

struct EmbeddingsReply {
  List<EmbeddingItem> Data{};
};
inline constexpr auto jsonFields(json::Tag<EmbeddingsReply>) {
  return std::tuple{json::field("data", &EmbeddingsReply::Data)};
}

}  // namespace

std::string redactKey(std::string_view text, std::string_view key) {
  key = trimSpaceView(key);
  if (key.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, from)) {
    out.append(text.substr(from, at - from)).append("[redacted]");
    from = at + key.size();
  }
  out.append(text.substr(from));
  return out;
}

Result<std::string> openAIRequest(const Context& ctx, std::string_view path,
                                  const std::string& body, std::string_view key) {
  key = trimSpaceView(key);
  if (key.empty()) return fail("OpenAI API key is not configured");
  const std::string url = serviceURL(Service::OpenAI, path);
  HttpClient client;
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.userAgent = "Orvanta/" ORVANTA_VERSION;
  request.headers = {"Authorization: Bearer " + std::string(key), "Content-Type: application/json"};
  request.body = body;
  request.limit = kReplyLimit;
  request.timeout = kRequestTimeout;
  HttpResult result = client.perform(ctx, request);
  if (result.error) {
    Error e = *result.error;  // keeps a cancellation recognisable
    e.message = redactKey(e.message, key);
    return fail(e);
  }
  if (result.status < 200 || result.status > 299) {
    // Redacted before the cut, so that no part of the key is left at the cut.
    const std::string reply = redactKey(trimSpace(result.body), key);
    return fail(fmt::format("OpenAI HTTP {}: {}", result.status, cutToBytes(reply, 900)));
  }
  return std::move(result.body);
}

Result<std::vector<Embedding>> openAIEmbedTexts(const Context& ctx,
                                                const std::vector<std::string>& texts,
                                                std::string_view key) {
  if (texts.empty()) return std::vector<Embedding>{};
  EmbeddingsRequest req;
  req.Input = texts;
  auto body = openAIRequest(ctx, "/v1/embeddings", json::encodeJSON(req), key);
  if (!body) return fail(body.error());
  auto reply = json::decodeJSON<EmbeddingsReply>(*body);
  if (!reply) return fail(reply.error().wrap("decode embeddings"));
  std::vector<Embedding> out(texts.size());
  std::vector<bool> filled(texts.size(), false);
  for (const auto& item : reply->Data) {
    if (item.Index < 0 || static_cast<size_t>(item.Index) >= texts.size()) continue;
    out[static_cast<size_t>(item.Index)].assign(item.Embedding.begin(), item.Embedding.end());
    filled[static_cast<size_t>(item.Index)] = true;
  }
  for (size_t i = 0; i < filled.size(); ++i) {
    if (!filled[i]) return fail(fmt::format("embedding {} missing from OpenAI response", i));
  }
  return out;
}

Status validateOpenAIKey(const Context& ctx, std::string_view key) {
  if (trimSpace(key).empty()) return {};
  auto result = openAIEmbedTexts(ctx, {"ORVANTA API validation"}, key);
  if (!result) return fail(result.error());
  return {};
}

}  // namespace orvanta
