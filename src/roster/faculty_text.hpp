#pragma once

// Reading and cleaning the texts of a person record: the role class of a
// title, and research text typed by the user or declared by the roster.

#include <string>
#include <string_view>

namespace orvanta {

// "emeritus", "adjunct", "teaching" or "faculty", from the title's words.
std::string classifyRole(std::string_view title);

// Whether a line reads like a job title ("professor", "chair", "director"...,
// plain substrings, so "directory" counts too).
bool isTitleLine(std::string_view line);

// Whether a text is mostly the navigation of the home university's web site:
// three or more of its twelve stock phrases.
bool looksLikeQRUNavigationBlob(std::string_view text);

// Research typed or imported by the user: HTML removed, one line per topic
// joined with " | ", at most 5000 bytes.
std::string sanitizeUserResearch(std::string_view text);

// Research declared by the roster: navigation text, contact lines, job titles
// and repeated topics dropped, at most 1200 bytes, and a text over 500 bytes
// kept only when it names a research domain.
std::string sanitizeDeclaredResearch(std::string_view text);

}  // namespace orvanta
