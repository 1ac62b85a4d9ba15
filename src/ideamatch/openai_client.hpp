#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "core/error.hpp"

namespace orvanta {

using Embedding = std::vector<double>;

// Every occurrence of the key in a text becomes "[redacted]": services quote
// a rejected key in their error replies, and error texts reach the reply, the
// progress record and the log. Every written form counts as the key, since a
// service quotes it inside JSON or a URL: each character as it is,
// percent-encoded, or JSON-escaped (\u00e9, \u00E9, \", surrogate pairs).
std::string redactKey(std::string_view text, std::string_view key);

// A key is printable ASCII without blanks: it travels inside a header line,
// where a line break would start a header of its own, and a service reading
// other bytes as Latin-1 would quote back a changed key that no redaction
// finds.
bool openAIKeyIsWellFormed(std::string_view key);
// What a key must be, after the name of the field that holds it.
inline const std::string kOpenAIKeyForm =
    "must hold printable ASCII characters only, with no blanks";

// One POST of a JSON body to a path of the cloud AI service with the given
// key; the reply body of a 2xx status (at most 16 MiB), else
// "OpenAI HTTP <status>: <first 900 bytes of the body>" or the transport
// error. The key never appears in an error text.
Result<std::string> openAIRequest(const Context& ctx, std::string_view path,
                                  const std::string& body, std::string_view key);

// One embedding per text, in order, from the cloud AI service, made with the
// given key. No texts means no call.
Result<std::vector<Embedding>> openAIEmbedTexts(const Context& ctx,
                                                const std::vector<std::string>& texts,
                                                std::string_view key);

// Checks a candidate key with one small embeddings call. A blank key is
// accepted without a call. The configured key is not touched.
Status validateOpenAIKey(const Context& ctx, std::string_view key);

}  // namespace orvanta
