/*
 * Tries preferred first, then numbered candidates until taken rejects one; it has no upper limit
 * on n.
 */
#include "roster/record_ids.hpp"

namespace orvanta {

std::string freeRecordID(const std::string& preferred,
                         const std::function<bool(const std::string&)>& taken) {
  if (!taken(preferred)) return preferred;
  for (std::size_t n = 2;; ++n) {
    std::string candidate = preferred + "-" + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

}  // namespace orvanta
