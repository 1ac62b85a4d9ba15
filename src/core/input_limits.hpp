#pragma once

// The sizes and characters a route accepts in the texts a user sends. Checked
// at the route's entry, before anything changes: a record with a
// megabyte-long name would be stored, saved and sent to the page with every
// state reply.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

// Names, ids, titles, URLs and the other one-line texts.
inline constexpr std::size_t kShortTextMaxChars = 2000;
// Research texts and abstracts, as long as an idea's abstract may be.
inline constexpr std::size_t kLongTextMaxChars = 20000;

// What is wrong with a one-line text, for a 400 naming the field: over
// 2,000 characters. Nothing when it passes.
std::optional<std::string> shortTextProblem(std::string_view field, std::string_view value);
// The same for a name or title, which must also hold no control character.
std::optional<std::string> nameTextProblem(std::string_view field, std::string_view value);
// The same for a research text or abstract: over 20,000 characters.
std::optional<std::string> longTextProblem(std::string_view field, std::string_view value);

}  // namespace orvanta
