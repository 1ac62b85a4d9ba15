#pragma once

// Whether matching may run: the input fingerprint a run compares before it
// commits, and the gates of a run with the texts the page shows.

#include <string>

#include "core/state.hpp"

namespace orvanta {

// The digest of everything whose change must stop a run from committing: the
// refresh times, the record counts, the hierarchy flags, each person's and
// award's identity and edit time, and each opportunity's and signal's key and
// material. It reads no profile contents, so it is cheap; edits renew the
// records' updatedAt, which stands for their contents. Never stored.
std::string matchingInputFingerprint(const State& state);

struct MatchingReadiness {
  bool ready = false;
  std::string text;

  bool operator==(const MatchingReadiness&) const = default;
};

// Not ready while the state holds no opportunity (closed ones count) or no
// enabled person; else "Ready".
MatchingReadiness matchingReady(const State& state);

// The gate of a user-started run: the first failing check in the order the
// page's status lights are turned green, then whether anything changed since
// the last committed run (a cancelled run may always be retried).
MatchingReadiness manualMatchingReady(const State& state);

}  // namespace orvanta
