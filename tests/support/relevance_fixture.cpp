/*
 * Turns two JSON files, a catalogue of calls and a list of awards with their gold answers, into
 * the structures that relevance tests run on. The folder comes from the environment or a built-in
 * path, and loading copies each record into owned strings. The other functions work on loaded
 * data: one fixes the clock so that the deadlines still lie ahead, the rest build altered query
 * texts from a call's title and synopsis.
 */
#include "support/relevance_fixture.hpp"

#include <re2/re2.h>
#include <simdjson.h>

#include <chrono>
#include <cstdlib>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/text.hpp"
#include "ideamatch/idea_retrieval.hpp"

namespace orvanta::test_support {
namespace {

// A missing key or a value that is not a string gives an empty string, so a sparse record still
// loads.
std::string text(simdjson::dom::element e, const char* key) {
  std::string_view v;
  return e[key].get(v) ? std::string() : std::string(v);
}

bool flag(simdjson::dom::element e, const char* key) {
  bool v = false;
  return e[key].get(v) ? false : v;
}

// An open opportunity as the refresh would keep it: the synopsis as the
// description, the deadline unless rolling, one source reference.
Opportunity opportunityOf(simdjson::dom::element e) {
  Opportunity o{.ID = text(e, "id"),
                .Title = text(e, "title"),
                .Sponsor = text(e, "sponsor"),
                .Agency = text(e, "agency"),
                .OpportunityType = text(e, "type"),
                .Number = text(e, "number"),
                .Status = "Posted",
                .URL = text(e, "url"),
                .Synopsis = text(e, "synopsis"),
                .PostedDate = text(e, "posted"),
                .Rolling = flag(e, "rolling")};
  // A rolling call gets no deadline here, even when its record has one.
  if (!o.Rolling) o.FullDeadline = text(e, "deadline");
  o.SourceRefs.push_back({.Source = text(e, "source"), .URL = o.URL, .ExternalID = o.Number});
  return o;
}

}  // namespace

std::filesystem::path relevanceFixtureFolder() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("ORVANTA_RELEVANCE_FIXTURES"); env && *env) return env;
  return ORVANTA_RELEVANCE_FIXTURES;
}

std::optional<RelevanceFixture> loadRelevanceFixture(const std::filesystem::path& folder) {
  const std::filesystem::path calls = folder / "catalogue.json";
  const std::filesystem::path awards = folder / "queries-dev.json";
  if (!std::filesystem::is_regular_file(calls) || !std::filesystem::is_regular_file(awards))
    return std::nullopt;
  simdjson::dom::parser parser;
  RelevanceFixture f;
  f.Catalogue.LastOpportunityRefresh = "2026-12-01T08:00:00-06:00";
  for (simdjson::dom::element e : parser.load(calls.string()).get_array())
    f.Catalogue.Opportunities.push_back(opportunityOf(e));
  // This second load reuses the parser and invalidates the first document, so the catalogue must
  // already be copied out.
  for (simdjson::dom::element e : parser.load(awards.string()).get_array()) {
    RelevanceAward a{.ID = text(e, "qid"),
                     .Program = text(e, "program_name"),
                     .Text = text(e, "text"),
                     .Gold = {}};
    // Unlike the fields read through text(), a missing gold list throws.
    for (simdjson::dom::element g : e["gold"].get_array())
      a.Gold.insert(std::string(g.get_string().value()));
    f.Awards.push_back(std::move(a));
  }
  return f;
}

void pinClockBeforeDeadlines(const State& s) {
  std::optional<CivilDate> earliest;
  for (const Opportunity& o : s.Opportunities) {
    auto d = parseCivilDate(o.FullDeadline);
    if (d && (!earliest || *d < *earliest)) earliest = d;
  }
  // Noon of the day before: an earliest deadline of 10 December gives 12:00 on the 9th. With no
  // readable deadline the clock is left alone.
  if (earliest) clock::setFixed(localMidnight(*earliest) - std::chrono::hours(12));
}

std::string pastedCall(const Opportunity& o) { return o.Title + "\n\n" + o.Synopsis; }

// Cuts after the first piece of at least four words, along with any shorter pieces before it. In a
// pastedCall() text the line break ends the title, so a title that long is what goes. Empty when
// no piece qualifies.
std::string withoutFirstSentence(const std::string& text) {
  std::size_t pieceStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r' && c != '.' && c != '!' && c != '?') continue;
    if (ideaMatchWordCount(std::string_view(text).substr(pieceStart, i + 1 - pieceStart)) >= 4)
      return text.substr(i + 1);
    pieceStart = i + 1;
  }
  return {};
}

std::string withoutLastSentence(const std::string& text) {
  std::size_t lastEnd = std::string::npos, pieceStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r' && c != '.' && c != '!' && c != '?') continue;
    // A mark on the very last character is passed over, or the whole text would come back.
    if (i + 1 < text.size() &&
        ideaMatchWordCount(std::string_view(text).substr(pieceStart, i + 1 - pieceStart)) >= 4) {
      lastEnd = i + 1;
    }
    pieceStart = i + 1;
  }
  // The last sentence is what follows the end of the one before it.
  return lastEnd == std::string::npos ? std::string() : text.substr(0, lastEnd);
}

// "Reef study (Parent R01 Trial)" becomes "Reef study Parent R01 Trial", while "(pilot)" keeps its
// brackets.
std::string codeOutOfBrackets(const std::string& title) {
  static const RE2 enclosed(
      R"(\((\s*(?:Parent\s+|Collaborative\s+)?[A-Z][0-9A-Z][0-9]\b[^()]*)\))");
  std::string out = title;
  RE2::GlobalReplace(&out, enclosed, R"(\1)");
  return out;
}

}  // namespace orvanta::test_support
