#pragma once

// Lists as an older or hand-edited state file may hold them. A stored file
// reads a null element as an empty record or an empty text: a null person
// became a person with the id "" that every later save wrote back, and a
// null or blank tag came to the page's tag editor, which then refused every
// edit with "tags[0] must not be blank" until the user removed chips never
// typed. The load reads such lists clean.

#include "core/state.hpp"

namespace orvanta {

// Drops every element of a list of records that holds nothing (at any depth:
// people, awards and their links, topics...), and every blank tag of an
// opportunity or a funding signal. Logs each list that lost elements, naming
// it by its place in the file and its record's id, with the count. Returns
// whether anything was dropped.
bool dropEmptyStoredElements(State& state);

}  // namespace orvanta
