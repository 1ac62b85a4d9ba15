#include "ideamatch/openai_client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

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

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the hex digits text[at, at + count), or -1.
long hexValue(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return -1;
  long v = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const int d = hexDigit(text[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// The short JSON escape letter of a code point ('"' for the quote), or 0.
char shortEscape(char32_t cp) {
  switch (cp) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

// Where a JSON escape of cp starting at text[at] ends: \" and the other
// short forms, \uXXXX in either case of hex digits, or a surrogate pair.
std::optional<std::size_t> jsonEscapeEnd(std::string_view text, std::size_t at, char32_t cp) {
  if (at + 1 >= text.size() || text[at] != '\\') return std::nullopt;
  if (const char letter = shortEscape(cp); letter && text[at + 1] == letter) return at + 2;
  if (text[at + 1] != 'u') return std::nullopt;
  const long unit = hexValue(text, at + 2, 4);
  if (cp < 0x10000) return unit == static_cast<long>(cp) ? std::optional(at + 6) : std::nullopt;
  const char32_t v = cp - 0x10000;
  if (unit != static_cast<long>(0xD800 + (v >> 10)) || text.substr(at + 6, 2) != "\\u" ||
      hexValue(text, at + 8, 4) != static_cast<long>(0xDC00 + (v & 0x3FF))) {
    return std::nullopt;
  }
  return at + 12;
}

// Appends where the bytes of a character starting at text[at] may end, each
// byte as it is or percent-encoded in either case of hex digits (a "%" of
// the key may itself be written either way).
void appendBytesEnds(std::string_view text, std::size_t at, std::string_view bytes,
                     std::vector<std::size_t>& out) {
  std::vector<std::size_t> ends{at}, next;
  for (char b : bytes) {
    next.clear();
    for (std::size_t from : ends) {
      if (from < text.size() && text[from] == b) next.push_back(from + 1);
      if (from < text.size() && text[from] == '%' &&
          hexValue(text, from + 1, 2) == static_cast<unsigned char>(b)) {
        next.push_back(from + 3);
      }
    }
    ends.swap(next);
  }
  out.insert(out.end(), ends.begin(), ends.end());
}

// Where the longest written form of the key starting at text[at] ends, or
// nothing. Each character of the key may be written as it is, percent-encoded
// (a URL) or JSON-escaped (a reply body, which many services write in ASCII
// only): the ends reachable after each character are followed together, so
// no form is tried twice.
std::optional<std::size_t> keyFormEnd(std::string_view text, std::size_t at, std::string_view key) {
  std::vector<std::size_t> ends{at}, next;
  for (std::size_t k = 0; k < key.size() && !ends.empty();) {
    const Utf8Step st = decodeUTF8(key, k);
    const std::string_view bytes = key.substr(k, st.length);
    next.clear();
    for (std::size_t from : ends) {
      appendBytesEnds(text, from, bytes, next);
      if (!st.valid) continue;
      if (auto end = jsonEscapeEnd(text, from, st.cp)) next.push_back(*end);
    }
    std::ranges::sort(next);
    next.erase(std::unique(next.begin(), next.end()), next.end());
    ends.swap(next);
    k += st.length;
  }
  if (ends.empty()) return std::nullopt;
  return ends.back();
}

}  // namespace

std::string redactKey(std::string_view text, std::string_view key) {
  key = trimSpaceView(key);
  if (key.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    // Every form starts with the key's first byte, an escape or a percent sign.
    if (c == key.front() || c == '\\' || c == '%') {
      if (auto end = keyFormEnd(text, at, key)) {
        out.append("[redacted]");
        at = *end;
        continue;
      }
    }
    out.push_back(c);
    ++at;
  }
  return out;
}

bool openAIKeyIsWellFormed(std::string_view key) {
  return std::ranges::all_of(key, [](char c) { return c > ' ' && c < '\x7f'; });
}

Result<std::string> openAIRequest(const Context& ctx, std::string_view path,
                                  const std::string& body, std::string_view key) {
  key = trimSpaceView(key);
  if (key.empty()) return fail("OpenAI API key is not configured");
  if (!openAIKeyIsWellFormed(key)) return fail("OpenAI API key " + kOpenAIKeyForm);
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
