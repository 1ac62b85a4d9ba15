#pragma once

// The places sources write beside an institution's name: the states of the
// United States by code and by name, countries, and the address at the end
// of an affiliation ("Houston, TX 77005, USA").

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orvanta {

// The two-letter code, lower case, of the state the comparison words name
// (its code, or its name: "tx", "texas", "new york"); empty when they name
// none.
std::string_view usStateCode(std::span<const std::string> words);

// Whether the word ends the name of a state of the United States or of a
// country ("Texas", "Carolina", "Pennsylvania", "Lebanon"): standing before
// an institution's name, it makes another name of it.
bool endsPlaceName(std::string_view word);

// The address that ends the words: from the end, a country, ZIP codes (any
// word with a digit) and a state, as many of them as are there.
struct TrailingAddress {
  std::size_t Begin = 0;     // where it begins in the words
  std::string_view State;    // its state's code; empty when none is given
  std::string_view Country;  // ISO code, lower case; empty when none is given
  bool empty() const { return State.empty() && Country.empty() && !Numbered; }
  bool Numbered = false;  // a ZIP code or a number is given
  // The state is named by a word that also names a country ("Georgia"), and
  // neither a ZIP code nor a country follows to say which.
  bool StateOrCountry = false;
  // The state, where the address says it is one.
  std::string_view usState() const { return StateOrCountry ? std::string_view{} : State; }
};
// Reads a bounded number of words from the end, however long the words are.
TrailingAddress trailingAddress(std::span<const std::string> words);

}  // namespace orvanta
