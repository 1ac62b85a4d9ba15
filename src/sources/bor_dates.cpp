// Dates on the Board's pages: which mentions are current, and which belong to
// a notice of intent or to the full proposal.

#include <re2/re2.h>

#include <algorithm>
#include <array>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "sources/bor_sources.hpp"

namespace orvanta {
namespace {

// Long month names, and only the abbreviations the Board uses (Sept, Sep, Oct,
// Nov, Dec): "Aug 3" on these pages is not a deadline mention.
const RE2& borDateRE() {
  // The outer group spans the whole mention, because FindAndConsume hands back groups. Days in
  // named dates and all parts of ISO dates are not range-checked here: "February 31, 2026" matches
  // and is left to parseBORCivilDate to refuse.
  static const RE2 re(
      R"re((?i)\b((?:January|February|March|April|May|June|July|August|September|)re"
      R"re(October|November|December|(?:Sept|Sep|Oct|Nov|Dec)\.?)\s+\d{1,2}(?:st|nd|rd|th)?,?\s+)re"
      R"re(20\d{2}\b|\b(?:0?[1-9]|1[0-2])/(?:0?[1-9]|[12]\d|3[01])/20\d{2}\b|\b20\d{2}-\d{2}-\d{2}\b))re");
  return re;
}

const RE2& borOrdinalRE() {
  static const RE2 re(R"re((?i)(\d{1,2})(?:st|nd|rd|th)\b)re");
  return re;
}

const RE2& septRE() {
  static const RE2 re(R"re((?i)\bSept\b)re");
  return re;
}

const RE2& namedDateRE() {
  static const RE2 re(R"re(([A-Za-z]+) +(\d{1,2})(,?) +(\d{4}))re");
  return re;
}

const RE2& slashedDateRE() {
  static const RE2 re(R"re((\d{1,2})/(\d{1,2})/(\d{4}))re");
  return re;
}

constexpr std::array<std::string_view, 12> kMonthNames = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

// A full month name or its three-letter abbreviation, any case; 0 when neither.
int monthNumber(std::string_view word) {
  std::string w = asciiLower(word);
  for (int m = 0; m < 12; ++m) {
    // "sep" equals the start of the ninth name and gives 9; "sept" equals neither form and gives
    // 0, which is why parseBORCivilDate shortens it first.
    if (w == kMonthNames[m] || w == kMonthNames[m].substr(0, 3)) return m + 1;
  }
  return 0;
}

std::optional<CivilDate> checkedDate(int year, int month, int day) {
  // Also where an unknown month word ends up, as it arrives here as month 0.
  CivilDate d{year, month, day};
  return d.valid() ? std::optional(d) : std::nullopt;
}

// The layouts the pages use: "September 15, 2026" or without the comma, the
// same with "Sep", "9/15/2026" and "2026-09-15", each filling the whole text.
std::optional<CivilDate> readBORDate(std::string_view text) {
  std::string word, comma;
  int a = 0, b = 0, year = 0;
  // Here the first number is the day; in the slashed layout below it is the month and the second
  // is the day. The comma is captured but not used.
  if (RE2::FullMatch(text, namedDateRE(), &word, &a, &comma, &year)) {
    return checkedDate(year, monthNumber(word), a);
  }
  if (RE2::FullMatch(text, slashedDateRE(), &a, &b, &year)) return checkedDate(year, a, b);
  return parseISODate(text);
}

// Brings the Board's spellings to the few layouts readBORDate knows: "Sept. 15th, 2026" loses
// "th", then the period, then becomes "Sep 15, 2026". The word boundary in septRE leaves
// "September" alone.
std::optional<CivilDate> parseBORCivilDate(std::string_view text) {
  std::string t = trimSpace(text);
  RE2::GlobalReplace(&t, borOrdinalRE(), R"(\1)");
  std::erase(t, '.');
  RE2::GlobalReplace(&t, septRE(), "Sep");
  return readBORDate(trimSpace(t));
}

// The text with line breaks and no-break spaces as single blanks, so a label
// and its date may sit on different lines.
std::string flatten(std::string_view text) {
  std::string flat;
  flat.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      flat += ' ';
    } else if (text.substr(i, 2) == "\xC2\xA0") {
      flat += ' ';
      // A no-break space is two bytes in UTF-8; this steps over the second.
      ++i;
    } else {
      flat += text[i];
    }
  }
  return flat;
}

std::vector<std::string> sortedDistinct(std::vector<std::string> dates) {
  // ISO dates sort as text in calendar order, so callers can take the front as the earliest.
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  return dates;
}

std::string earliestOtherThan(const std::vector<std::string>& dates, std::string_view other) {
  for (const auto& d : dates) {
    if (d != other) return d;
  }
  return {};
}

std::string firstOrEmpty(const std::vector<std::string>& dates) {
  return dates.empty() ? std::string() : dates.front();
}

}  // namespace

std::chrono::sys_seconds borDateCutoff(TimePoint now) {
  // Midnight at the start of yesterday, leaving clock changes aside: at any hour of 15 September
  // the cutoff is 14 September 00:00, so a date of the 14th still counts and one of the 13th does
  // not.
  return localMidnight(localDate(now)) - std::chrono::hours(24);
}

std::optional<std::chrono::sys_seconds> parseBORDate(std::string_view text) {
  auto d = parseBORCivilDate(text);
  if (!d) return std::nullopt;
  return localMidnight(*d);
}

std::vector<std::string> borFutureDates(std::string_view text, TimePoint now) {
  auto cutoff = borDateCutoff(now);
  std::vector<std::string> found;
  re2::StringPiece rest(text.data(), text.size());
  re2::StringPiece match;
  while (RE2::FindAndConsume(&rest, borDateRE(), &match)) {
    auto d = parseBORCivilDate(std::string_view(match.data(), match.size()));
    if (d && localMidnight(*d) >= cutoff) found.push_back(d->iso());
  }
  return sortedDistinct(std::move(found));
}

std::vector<std::string> borDateAfterLabels(std::string_view text, TimePoint now,
                                            const std::vector<std::string_view>& labels) {
  // Bytes searched after the label itself; the label's length is added when the window is cut, so
  // a long label does not shorten it.
  constexpr std::size_t kWindow = 140;
  std::string flat = flatten(text);
  // Positions found in the folded text are used in flat, so folding must keep the byte length;
  // ASCII folding does, Unicode folding might not.
  std::string folded = asciiLower(flat);
  std::vector<std::string> found;
  for (std::string_view label : labels) {
    std::string needle = asciiLower(label);
    // An empty label would be found at the same position again and again, and the loop below would
    // not end.
    if (needle.empty()) continue;
    for (std::size_t at = folded.find(needle); at != std::string::npos;
         at = folded.find(needle, at + needle.size())) {
      std::string_view from = std::string_view(flat).substr(at);
      std::string window = cutToBytes(from, needle.size() + kWindow);
      // Windows of labels close together overlap and give the same date more than once;
      // sortedDistinct removes the repeats.
      for (auto& d : borFutureDates(window, now)) found.push_back(std::move(d));
    }
  }
  return sortedDistinct(std::move(found));
}

// Unlike borFutureDates this has no cutoff, so a past date counts as a mention, but one that is no
// real date does not.
bool borMentionsDate(std::string_view text) {
  re2::StringPiece rest(text.data(), text.size());
  re2::StringPiece match;
  while (RE2::FindAndConsume(&rest, borDateRE(), &match)) {
    if (parseBORCivilDate(std::string_view(match.data(), match.size()))) return true;
  }
  return false;
}

bool borRollingText(std::string_view text) {
  return containsAny(toLowerUnicode(text),
                     {"open deadline", "rolling deadline", "accepted throughout this period",
                      "applications accepted continuously"});
}

// Goes from the surest evidence to the weakest: labels that name the proposal or application, then
// the vaguer "submission deadline", then any current date in the text. The later steps run only
// while Full is empty.
BorDeadlineSet borDeadlines(std::string_view text, TimePoint now) {
  BorDeadlineSet set;
  set.Preliminary =
      firstOrEmpty(borDateAfterLabels(text, now, {"notice of intent", "noi due", "noi:"}));
  set.Full = firstOrEmpty(borDateAfterLabels(
      text, now,
      {"pre-proposals due", "pre-proposal due", "proposals due", "proposal due",
       "proposal \xE2\x80\x93", "proposal -", "applications due", "application due",
       "application deadline", "proposal deadline", "open deadline until"}));
  if (set.Full.empty()) {
    set.Full =
        earliestOtherThan(borDateAfterLabels(text, now, {"submission deadline"}), set.Preliminary);
  }
  // Independent of the dates: a text can be rolling and still have a full deadline.
  set.Rolling = borRollingText(text);
  if (set.Full.empty()) {
    auto all = borFutureDates(text, now);
    if (set.Preliminary.empty()) {
      set.Full = firstOrEmpty(all);
    } else if (all.size() >= 2) {
      set.Full = earliestOtherThan(all, set.Preliminary);
    }
  }
  return set;
}

}  // namespace orvanta
