#include "ideamatch/openai_client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "core/services.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "json/decode.hpp"
#include "json/encode.hpp"
#include "json/writer.hpp"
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

// The key as a JSON string's content: the way this program writes it, and
// with only the quote and the backslash escaped, as most services write it.
std::vector<std::string> jsonForms(std::string_view key) {
  std::string ours;
  json::appendQuoted(ours, key);
  std::string plain;
  for (char c : key) {
    if (c == '"' || c == '\\') plain.push_back('\\');
    plain.push_back(c);
  }
  return {ours.substr(1, ours.size() - 2), plain};
}

// The key percent-encoded with upper-case and with lower-case hex digits.
std::vector<std::string> percentForms(std::string_view key) {
  const std::string upper = queryEscape(key);
  std::string lower = upper;
  for (std::size_t at = lower.find('%'); at != std::string::npos; at = lower.find('%', at + 1)) {
    for (std::size_t i = at + 1; i < at + 3 && i < lower.size(); ++i) {
      lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[i])));
    }
  }
  return {upper, lower};
}

// Every distinct written form of the key, longest first, so that where two
// forms start at one place the longer one is taken whole.
std::vector<std::string> keyForms(std::string_view key) {
  std::vector<std::string> forms{std::string(key)};
  for (auto& f : jsonForms(key)) forms.push_back(std::move(f));
  for (auto& f : percentForms(key)) forms.push_back(std::move(f));
  std::stable_sort(forms.begin(), forms.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  return forms;
}

}  // namespace

std::string redactKey(std::string_view text, std::string_view key) {
  key = trimSpaceView(key);
  if (key.empty()) return std::string(text);
  const std::vector<std::string> forms = keyForms(key);
  // Where each form occurs next at or after `from`; found once, kept until passed.
  std::vector<std::size_t> next;
  for (const std::string& form : forms) next.push_back(text.find(form));
  std::string out;
  out.reserve(text.size());
  for (std::size_t from = 0;;) {
    std::size_t at = std::string_view::npos;
    std::size_t length = 0;
    for (std::size_t i = 0; i < forms.size(); ++i) {
      if (next[i] != std::string_view::npos && next[i] < from) next[i] = text.find(forms[i], from);
      if (next[i] < at) {
        at = next[i];
        length = forms[i].size();
      }
    }
    if (at == std::string_view::npos) {
      out.append(text.substr(from));
      return out;
    }
    out.append(text.substr(from, at - from)).append("[redacted]");
    from = at + length;
  }
}

bool openAIKeyIsWellFormed(std::string_view key) {
  for (std::size_t i = 0; i < key.size();) {
    Utf8Step st = decodeUTF8(key, i);
    if (st.valid && (isControlChar(st.cp) || isUnicodeSpace(st.cp))) return false;
    i += st.length;
  }
  return true;
}

Result<std::string> openAIRequest(const Context& ctx, std::string_view path,
                                  const std::string& body, std::string_view key) {
  key = trimSpaceView(key);
  if (key.empty()) return fail("OpenAI API key is not configured");
  if (!openAIKeyIsWellFormed(key))
    return fail("OpenAI API key contains blanks or control characters");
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
