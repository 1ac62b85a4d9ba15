#pragma once

// The idea-match relevance fixture, real public data read in place beside the
// clone: catalogue.json (open calls of NSF and NIH) and queries-dev.json
// (funded awards, each labelled with the calls of the programme that funded
// it). Tests and benchmarks skip, naming the folder, when it is absent.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/state.hpp"

namespace orvanta::test_support {

struct RelevanceAward {
  std::string ID, Program, Text;
  std::set<std::string> Gold;  // ids of the calls of the programme that funded it
};

struct RelevanceFixture {
  State Catalogue;  // every call open, as the refresh keeps it
  std::vector<RelevanceAward> Awards;
};

// ORVANTA_RELEVANCE_FIXTURES from the environment when set, else the folder
// beside the clone.
std::filesystem::path relevanceFixtureFolder();

// Nothing when the folder lacks either file.
std::optional<RelevanceFixture> loadRelevanceFixture(const std::filesystem::path& folder);

// The calls' deadlines lie in the future of the day they were taken: the
// clock is fixed on the day before the earliest one, so that every call is open.
void pinClockBeforeDeadlines(const State& s);

// A call as a user pastes it: its title, a blank line and its synopsis.
std::string pastedCall(const Opportunity& o);

// The text after its first sentence, as the idea match splits sentences: the
// first piece ended by a line break, ".", "!" or "?" that holds four words or
// more. Empty when no such piece ends before the end of the text.
std::string withoutFirstSentence(const std::string& text);

// The text before its last sentence, split the same way. Empty when it has
// fewer than two sentences.
std::string withoutLastSentence(const std::string& text);

// A call's title with its activity code out of its brackets, as a user may
// paste it: "Research Project Grant (Parent R01 Clinical Trial Not Allowed)"
// becomes "Research Project Grant Parent R01 Clinical Trial Not Allowed".
std::string codeOutOfBrackets(const std::string& title);

}  // namespace orvanta::test_support
