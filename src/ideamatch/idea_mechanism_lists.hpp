#pragma once

// The word lists of the mechanism reading: the phrases of each family,
// programme names, the phrases of a call's title, phrases whose mechanism word
// is the research's own topic, the words of funding and of an NIH title, and
// the closed list of activity codes. How a text is searched for them is in
// idea_mechanism_words.cpp.

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "ideamatch/idea_mechanism_words.hpp"

namespace orvanta::mechanism {

// The phrases that speak for each family, in family order.
const std::array<Phrases, kFamilies>& familyPhrases();

// Programme names, which count as phrases of their family anywhere and
// state a mechanism where a text applies for them.
const std::array<Phrases, kFamilies>& programmeNames();

// The phrases of a title that name the thing a call funds when it is not
// research (a centre, hub, facility, fellowship, traineeship, dissertation
// grant, or capacity to broaden participation).
const std::array<Phrases, kFamilies>& titlePhrases();

// Phrases whose mechanism word is a technique or the research's own topic,
// longer ones first.
std::span<const std::string_view> neutralPhrases();

// The words an NIH title writes beside its own activity code.
const Phrases& nihTitleWords();

// Words of a sentence that speaks of funding, and `more`.
Phrases fundingWordsAnd(Phrases more);

// The mechanism of an activity code of the closed list of the codes the
// catalogue's calls use ("r01", "k99", "t32"), if it is one.
std::optional<Family> activityCodeFamily(std::string_view code);

}  // namespace orvanta::mechanism
