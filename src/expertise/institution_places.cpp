#include "expertise/institution_places.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text.hpp"

namespace orvanta {
namespace {

using WordSpan = std::span<const std::string>;

struct Place {
  std::string_view code;
  std::string_view name;  // as comparison words
};

constexpr std::array<Place, 52> kUSStates = {{
    {"al", "alabama"},        {"ak", "alaska"},        {"az", "arizona"},
    {"ar", "arkansas"},       {"ca", "california"},    {"co", "colorado"},
    {"ct", "connecticut"},    {"de", "delaware"},      {"fl", "florida"},
    {"ga", "georgia"},        {"hi", "hawaii"},        {"id", "idaho"},
    {"il", "illinois"},       {"in", "indiana"},       {"ia", "iowa"},
    {"ks", "kansas"},         {"ky", "kentucky"},      {"la", "louisiana"},
    {"me", "maine"},          {"md", "maryland"},      {"ma", "massachusetts"},
    {"mi", "michigan"},       {"mn", "minnesota"},     {"ms", "mississippi"},
    {"mo", "missouri"},       {"mt", "montana"},       {"ne", "nebraska"},
    {"nv", "nevada"},         {"nh", "new hampshire"}, {"nj", "new jersey"},
    {"nm", "new mexico"},     {"ny", "new york"},      {"nc", "north carolina"},
    {"nd", "north dakota"},   {"oh", "ohio"},          {"ok", "oklahoma"},
    {"or", "oregon"},         {"pa", "pennsylvania"},  {"ri", "rhode island"},
    {"sc", "south carolina"}, {"sd", "south dakota"},  {"tn", "tennessee"},
    {"tx", "texas"},          {"ut", "utah"},          {"vt", "vermont"},
    {"va", "virginia"},       {"wa", "washington"},    {"wv", "west virginia"},
    {"wi", "wisconsin"},      {"wy", "wyoming"},       {"dc", "district of columbia"},
    {"pr", "puerto rico"},
}};

// Countries a namesake of a roster institution stands in, by their ISO code.
constexpr Place kCountries[] = {
    {"us", "usa"},
    {"us", "u s a"},
    {"us", "u s"},
    {"us", "united states"},
    {"us", "united states of america"},
    {"ar", "argentina"},
    {"au", "australia"},
    {"at", "austria"},
    {"bd", "bangladesh"},
    {"be", "belgium"},
    {"br", "brazil"},
    {"ca", "canada"},
    {"cl", "chile"},
    {"cn", "china"},
    {"cn", "p r c"},
    {"co", "colombia"},
    {"cz", "czech republic"},
    {"dk", "denmark"},
    {"eg", "egypt"},
    {"fi", "finland"},
    {"fr", "france"},
    {"de", "germany"},
    {"gr", "greece"},
    {"hk", "hong kong"},
    {"hu", "hungary"},
    {"in", "india"},
    {"id", "indonesia"},
    {"ir", "iran"},
    {"ie", "ireland"},
    {"il", "israel"},
    {"it", "italy"},
    {"jp", "japan"},
    {"kr", "korea"},
    {"my", "malaysia"},
    {"mx", "mexico"},
    {"nl", "netherlands"},
    {"nz", "new zealand"},
    {"ng", "nigeria"},
    {"no", "norway"},
    {"pk", "pakistan"},
    {"pe", "peru"},
    {"ph", "philippines"},
    {"pl", "poland"},
    {"pt", "portugal"},
    {"qa", "qatar"},
    {"ro", "romania"},
    {"ru", "russia"},
    {"sa", "saudi arabia"},
    {"sg", "singapore"},
    {"za", "south africa"},
    {"es", "spain"},
    {"se", "sweden"},
    {"ch", "switzerland"},
    {"tw", "taiwan"},
    {"th", "thailand"},
    {"tr", "turkey"},
    {"ae", "united arab emirates"},
    {"gb", "united kingdom"},
    {"gb", "uk"},
    {"gb", "u k"},
    {"gb", "england"},
    {"gb", "scotland"},
    {"gb", "wales"},
    {"vn", "vietnam"},
    {"ua", "ukraine"},
    {"ke", "kenya"},
    {"lb", "lebanon"},
};

// States whose name is also a country's: "Tbilisi, Georgia" is the country.
constexpr std::array<std::string_view, 1> kStatesNamedLikeCountries = {"georgia"};

std::string_view lastWordOf(std::string_view name) {
  const std::size_t blank = name.rfind(' ');
  return name.substr(blank == std::string_view::npos ? 0 : blank + 1);
}

// How many words of the place's name end the words; 0 when it does not.
std::size_t endingName(WordSpan words, std::string_view name) {
  const std::size_t count = static_cast<std::size_t>(std::ranges::count(name, ' ')) + 1;
  if (words.size() < count) return 0;
  std::size_t pos = 0;
  for (const std::string& word : words.last(count)) {
    const std::size_t end = std::min(name.find(' ', pos), name.size());
    if (name.substr(pos, end - pos) != word) return 0;
    pos = end + 1;
  }
  return count;
}

// A table's places by the last word of their names, in the table's order:
// an address is read at every place a name may end, so a word that ends no
// place is passed by one look-up, not by comparing every place.
class PlacesByLastWord {
 public:
  explicit PlacesByLastWord(std::span<const Place> table) {
    for (const Place& place : table) byLastWord_[lastWordOf(place.name)].push_back(&place);
  }
  std::span<const Place* const> endingIn(std::string_view word) const {
    const auto found = byLastWord_.find(word);
    return found == byLastWord_.end() ? std::span<const Place* const>{} : found->second;
  }

 private:
  std::unordered_map<std::string_view, std::vector<const Place*>> byLastWord_;
};

const PlacesByLastWord& usStates() {
  static const PlacesByLastWord places(kUSStates);
  return places;
}

const PlacesByLastWord& countries() {
  static const PlacesByLastWord places(kCountries);
  return places;
}

// The longest place of the table ending the words, and its length (the
// first of the table's order among equals).
std::pair<std::string_view, std::size_t> endingPlace(WordSpan words,
                                                     const PlacesByLastWord& places) {
  std::pair<std::string_view, std::size_t> best{{}, 0};
  if (words.empty()) return best;
  for (const Place* place : places.endingIn(words.back())) {
    const std::size_t length = endingName(words, place->name);
    if (length > best.second) best = {place->code, length};
  }
  return best;
}

// A state ending the words: its name, its code, or its code in letters
// ("D.C.", "N.Y.").
std::pair<std::string_view, std::size_t> endingState(WordSpan words) {
  const std::pair<std::string_view, std::size_t> best = endingPlace(words, usStates());
  if (best.second > 0 || words.empty()) return best;
  for (const Place& state : kUSStates) {
    if (words.back() == state.code) return {state.code, 1};
    if (words.size() >= 2 && words[words.size() - 2].size() == 1 && words.back().size() == 1 &&
        words[words.size() - 2][0] == state.code[0] && words.back()[0] == state.code[1]) {
      return {state.code, 2};
    }
  }
  return best;
}

bool isNumbered(const std::string& word) { return std::ranges::any_of(word, isAsciiDigit); }

// Many numbers at the end are no address but a long run of them; a
// real address holds a few.
constexpr std::size_t kNumbers = 3;

}  // namespace

bool endsPlaceName(std::string_view word) {
  if (word.size() < 2) return false;
  return !usStates().endingIn(word).empty() || !countries().endingIn(word).empty();
}

std::string_view usStateCode(std::span<const std::string> words) {
  auto [code, length] = endingState(words);
  return length == words.size() ? code : std::string_view{};
}

TrailingAddress trailingAddress(std::span<const std::string> words) {
  TrailingAddress out;
  std::size_t end = words.size();
  auto skipNumbers = [&] {
    for (std::size_t n = 0; n < kNumbers && end > 0 && isNumbered(words[end - 1]); ++n) {
      --end;
      out.Numbered = true;
    }
  };
  auto [country, countryLength] = endingPlace(words.first(end), countries());
  out.Country = country;
  end -= countryLength;
  skipNumbers();
  auto [state, stateLength] = endingState(words.first(end));
  out.State = state;
  out.StateOrCountry = stateLength == 1 && !out.Numbered && country.empty() &&
                       std::ranges::find(kStatesNamedLikeCountries, words[end - 1]) !=
                           kStatesNamedLikeCountries.end();
  end -= stateLength;
  if (stateLength > 0) skipNumbers();
  out.Begin = end;
  return out;
}

}  // namespace orvanta
