/*
 * Tries the historical flag first, then the status words, then the two dates against today's local
 * date, and stops at the first sign that decides.
 */
#include "core/closed_record.hpp"

#include <string>

#include "core/dates.hpp"
#include "core/text.hpp"

namespace orvanta {
namespace {

bool isPast(std::string_view date, const CivilDate& todayDate) {
  auto d = parseCivilDate(date);
  // A blank or unreadable date is not past, and neither is today's.
  return d && *d < todayDate;
}

}  // namespace

bool opportunityIsClosedRecord(bool historical, std::string_view status, bool rolling,
                               std::string_view fullDeadline, std::string_view nextActionDate) {
  if (historical) return true;
  if (containsAny(toLowerUnicode(trimSpace(status)),
                  {"closed", "expired", "inactive", "archived", "cancelled", "canceled",
                   "withdrawn", "terminated"})) {
    return true;
  }
  // Rolling switches off the date checks only; a closing status has already returned.
  if (rolling) return false;
  CivilDate todayDate = today();
  return isPast(fullDeadline, todayDate) || isPast(nextActionDate, todayDate);
}

}  // namespace orvanta
