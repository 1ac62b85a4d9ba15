#include "ideamatch/idea_abstract.hpp"

#include <fmt/format.h>

#include <set>

#include "core/text.hpp"
#include "ideamatch/idea_retrieval.hpp"
#include "matching/text_model.hpp"

namespace orvanta {

std::int64_t ideaMatchReadableWords(std::string_view text) {
  const std::vector<std::string> unigrams = scoringUnigrams(text);
  return static_cast<std::int64_t>(std::set<std::string>(unigrams.begin(), unigrams.end()).size());
}

std::optional<IdeaAbstractRefusal> ideaMatchAbstractRefusal(std::string_view abstract) {
  if (ideaMatchWordCount(abstract) < kIdeaMatchMinWords)
    return IdeaAbstractRefusal{.text = "paste a research abstract or idea of at least 15 words"};
  if (static_cast<std::int64_t>(countChars(abstract)) > kIdeaMatchMaxCharacters)
    return IdeaAbstractRefusal{.text =
                                   "abstract is too long; keep the idea under 20,000 characters"};
  const std::int64_t readable = ideaMatchReadableWords(abstract);
  if (readable >= kIdeaMatchMinReadableWords) return std::nullopt;
  return IdeaAbstractRefusal{
      .unreadable = true,
      .text = fmt::format(
          "the idea has too few words Idea Match can read: {} distinct word{} where at least {} "
          "are needed (it reads English words of three or more letters and skips common words "
          "such as \"the\", \"and\" and \"research\"); paste a few sentences in English that "
          "describe the research problem, methods and intended outcomes",
          readable, readable == 1 ? "" : "s", kIdeaMatchMinReadableWords)};
}

}  // namespace orvanta
