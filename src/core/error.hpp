#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/expected.hpp"

namespace orvanta {

// What went wrong, as far as callers need to tell failures apart. Everything
// else is in the message.
enum class ErrorKind {
  Failed,     // any ordinary failure; the message says what
  Cancelled,  // the job's context was cancelled
  Deadline,   // the context's deadline passed
  // A scholarly provider searched completely and found no author that met its
  // confidence threshold: a "no match", which is not a failure.
  AuthorNoMatch,
};

// A failure value: an English sentence, plus its kind. Wrapping keeps the
// cause in the text ("decode embeddings: " + cause) and keeps the kind, so a
// cancellation is recognised however deep it was wrapped.
struct Error {
  ErrorKind kind = ErrorKind::Failed;
  std::string message;

  Error() = default;
  explicit Error(std::string text, ErrorKind k = ErrorKind::Failed)
      : kind(k), message(std::move(text)) {}

  static Error cancelled() { return Error("context canceled", ErrorKind::Cancelled); }
  static Error deadline() { return Error("context deadline exceeded", ErrorKind::Deadline); }

  // "prefix: cause", keeping the cause's kind.
  Error wrap(std::string_view prefix) const {
    Error e = *this;
    e.message = std::string(prefix) + ": " + message;
    return e;
  }
  bool isCancelled() const { return kind == ErrorKind::Cancelled; }
  bool isDeadline() const { return kind == ErrorKind::Deadline; }
  bool isAuthorNoMatch() const { return kind == ErrorKind::AuthorNoMatch; }
  const std::string& text() const { return message; }
};

template <class T>
using Result = Expected<T, Error>;
using Status = Expected<void, Error>;

inline Unexpected<Error> fail(std::string text) {
  return Unexpected<Error>(Error(std::move(text)));
}
inline Unexpected<Error> fail(Error e) { return Unexpected<Error>(std::move(e)); }

}  // namespace orvanta
