/*
 * Reads the embedded alias text into a list of institutions and answers lookups on word sequences.
 * The parser gathers lines into a block, closes it at a blank line or the end of the text, and
 * derives further campus words and name forms from what was listed. The list is built once, on
 * first use; the trie and the two indexes are built from it, also once, and point into its
 * elements, so it must never be changed or moved afterwards. Lookups compare words exactly, so
 * callers must pass words prepared the same way as the list's.
 */
#include "expertise/institution_aliases.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/text.hpp"
#include "expertise/institution_names.hpp"

namespace orvanta::embedded_data {
extern const std::string_view institutionAliasesText;
}  // namespace orvanta::embedded_data

namespace orvanta {
namespace {

constexpr std::string_view kCityPrefix = "city:";
constexpr std::string_view kStatePrefix = "state:";
constexpr std::string_view kSystemPrefix = "campus of:";
constexpr std::string_view kSchoolsPrefix = "health schools:";
constexpr std::string_view kCollegePrefix = "college:";
constexpr std::string_view kSeparatePrefix = "separate:";

// The strict comparison keeps a name from continuing itself, so the rest cut off in
// fillOwnCampuses has at least one word.
bool continuesName(const NameWords& longer, const NameWords& shorter) {
  return longer.size() > shorter.size() && wordsBeginWith(longer, shorter);
}

// Empty entries are dropped here, which the city index relies on when it takes the first word of
// each city. Of duplicates the first stays, in the order of the text.
void addUnique(std::vector<NameWords>& list, NameWords words) {
  if (!words.empty() && std::ranges::find(list, words) == list.end()) {
    list.push_back(std::move(words));
  }
}

using Ending = std::vector<std::string_view>;

// The words that end a clinical centre's name, by family: the forms of one
// family name one centre, as the award services and publishers write it in
// turn ("Hospital", "Hospitals", "Hospitals and Clinics").
const std::vector<std::vector<Ending>>& clinicalCentreFamilies() {
  static const std::vector<std::vector<Ending>> families = {
      {{"hospital"},
       {"hospitals"},
       {"hospital", "and", "clinics"},
       {"hospitals", "and", "clinics"},
       {"hospital", "and", "clinic"},
       {"hospitals", "and", "clinic"}},
      {{"medical", "center"}, {"medical", "centre"}},
      {{"health", "science", "center"},
       {"health", "sciences", "center"},
       {"health", "science", "centre"},
       {"health", "sciences", "centre"}},
      {{"health", "system"}}};
  return families;
}

bool endsWith(std::span<const std::string> words, const Ending& ending) {
  // The length test has to come first, because last() requires that many words to exist.
  return words.size() >= ending.size() &&
         std::ranges::equal(words.last(ending.size()), ending,
                            [](const std::string& w, std::string_view e) { return w == e; });
}

// The family and the ending of the longest clinical ending of the words.
std::pair<const std::vector<Ending>*, const Ending*> clinicalEndingOf(
    std::span<const std::string> words) {
  // Both pointers lead into the static families, so they stay valid after the return; both are
  // null when no ending fits.
  std::pair<const std::vector<Ending>*, const Ending*> longest{nullptr, nullptr};
  for (const std::vector<Ending>& family : clinicalCentreFamilies()) {
    for (const Ending& ending : family) {
      if (endsWith(words, ending) && (!longest.second || ending.size() > longest.second->size())) {
        longest = {&family, &ending};
      }
    }
  }
  return longest;
}

// A name line: the name, and where it names a clinical centre after the
// words before its ending, the centre's other forms of its family.
void addNameForms(std::vector<NameWords>& list, NameWords name) {
  const auto [family, ending] = clinicalEndingOf(name);
  // A copy is taken because the next line moves the name away.
  NameWords stem = name;
  addUnique(list, std::move(name));
  // A name that is nothing but an ending, such as "medical center", has no stem and is kept only
  // as written. With a stem, "medical center" also brings in "medical centre", and addUnique drops
  // the form already added.
  if (!family || stem.size() == ending->size()) return;
  stem.resize(stem.size() - ending->size());
  for (const Ending& other : *family) {
    NameWords form = stem;
    form.insert(form.end(), other.begin(), other.end());
    addUnique(list, std::move(form));
  }
}

// The cities, then the rest of every name that continues a shorter name.
void fillOwnCampuses(KnownInstitution& known) {
  for (const NameWords& city : known.Cities) addUnique(known.OwnCampuses, city);
  for (const NameWords& longer : known.Names) {
    for (const NameWords& shorter : known.Names) {
      if (continuesName(longer, shorter)) {
        // A four-word name that begins with a listed three-word name adds its fourth word as a
        // campus.
        addUnique(known.OwnCampuses, NameWords(longer.begin() + shorter.size(), longer.end()));
      }
    }
  }
}

// "Chattanooga (medicine)": the town, and the schools it holds there;
// false for schools the list does not know.
bool addCity(KnownInstitution& block, std::string_view line) {
  const std::size_t open = line.find('(');
  if (open == std::string_view::npos || !line.ends_with(')')) {
    addUnique(block.Cities, institutionListWords(line));
    return true;
  }
  // The length leaves out both brackets: in "Chattanooga (medicine)" the bracket is at 12 of 22
  // characters, so 8 are read, "medicine".
  const std::optional<HealthSchools> schools =
      parseHealthSchools(line.substr(open + 1, line.size() - open - 2));
  // Returning before anything is added leaves the block as it was when a line is refused.
  if (!schools) return false;
  NameWords town = institutionListWords(line.substr(0, open));
  addUnique(block.Cities, town);
  // Repeated towns are not merged here; schoolsIn takes the first entry that matches.
  block.SchoolsTowns.push_back({std::move(town), *schools});
  return true;
}

// The space after every word keeps different splits apart, so "ab c" and "a bc" give different
// keys.
std::string joinedWords(std::span<const std::string> words) {
  std::string out;
  for (const std::string& word : words) (out += word) += ' ';
  return out;
}

// A block without names is dropped along with whatever else it gathered, so several blank lines in
// a row do no harm. The reset keeps cities or schools from leaking into the next block.
void closeBlock(std::vector<KnownInstitution>& list, KnownInstitution& block) {
  if (!block.Names.empty()) {
    fillOwnCampuses(block);
    list.push_back(std::move(block));
  }
  block = {};
}

}  // namespace

// The count in unread is added to, not set, so the caller must start it; null means no count is
// wanted. It grows by one for each city line whose schools cannot be read.
std::vector<KnownInstitution> parseInstitutionAliases(std::string_view text, std::size_t* unread) {
  std::vector<KnownInstitution> list;
  KnownInstitution block;
  for (std::size_t start = 0; start <= text.size();) {
    // Taking the text's end where no newline is left lets the last line be read like the others.
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = trimSpaceView(text.substr(start, end - start));
    start = end + 1;
    // A comment line is passed over without closing the block, so it may stand between the lines
    // of one institution.
    if (line.starts_with('#')) continue;
    if (line.empty()) {
      closeBlock(list, block);
    } else if (line.starts_with(kCityPrefix)) {
      const bool read = addCity(block, trimSpaceView(line.substr(kCityPrefix.size())));
      if (!read && unread) ++*unread;
    } else if (line.starts_with(kStatePrefix)) {
      block.State = toLowerUnicode(trimSpaceView(line.substr(kStatePrefix.size())));
    } else if (line.starts_with(kSchoolsPrefix)) {
      block.Schools = parseHealthSchools(line.substr(kSchoolsPrefix.size()));
    } else if (line.starts_with(kCollegePrefix)) {
      addUnique(block.Colleges, institutionListWords(line.substr(kCollegePrefix.size())));
    } else if (line.starts_with(kSeparatePrefix)) {
      addNameForms(block.Separate, institutionListWords(line.substr(kSeparatePrefix.size())));
    } else if (line.starts_with(kSystemPrefix)) {
      addUnique(block.Systems, institutionListWords(line.substr(kSystemPrefix.size())));
    } else {
      addNameForms(block.Names, institutionListWords(line));
    }
  }
  closeBlock(list, block);
  return list;
}

const std::vector<KnownInstitution>& knownInstitutions() {
  static const std::vector<KnownInstitution> list =
      parseInstitutionAliases(embedded_data::institutionAliasesText);
  return list;
}

namespace {

struct WordHash {
  using is_transparent = void;
  // Hashing a view, together with the transparent comparison, lets a map keyed by strings be
  // searched without building a string first.
  std::size_t operator()(std::string_view word) const {
    return std::hash<std::string_view>{}(word);
  }
};

// The listed names word by word: a node stands for a name's first words and
// holds the institution a listed name ending there is of, the first in the
// list's order.
struct NameTrieNode {
  const KnownInstitution* institution = nullptr;
  // Children are positions in the node vector, not pointers, because the vector may move its nodes
  // as it grows.
  std::unordered_map<std::string, std::size_t, WordHash, std::equal_to<>> next;
};

std::vector<NameTrieNode> nameTrie() {
  std::vector<NameTrieNode> nodes(1);
  for (const KnownInstitution& known : knownInstitutions()) {
    for (const NameWords& name : known.Names) {
      std::size_t node = 0;
      for (const std::string& word : name) {
        // The vector's size before the append is the position the new node will get. The position
        // is read out before emplace_back, which may move the map that holds it.
        const auto [next, added] = nodes[node].next.try_emplace(word, nodes.size());
        node = next->second;
        if (added) nodes.emplace_back();
      }
      if (!nodes[node].institution) nodes[node].institution = &known;
    }
  }
  return nodes;
}

}  // namespace

// Walks as far as the words follow a listed name and remembers the last full name passed, with its
// length in words. If names of two and four words share their beginning and the words part at the
// fourth, the two-word name is returned with length 2. Without a listed name the result is null
// and 0.
std::pair<const KnownInstitution*, std::size_t> listedNameAt(std::span<const std::string> words) {
  static const std::vector<NameTrieNode> trie = nameTrie();
  std::pair<const KnownInstitution*, std::size_t> longest{nullptr, 0};
  std::size_t node = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto next = trie[node].next.find(words[i]);
    if (next == trie[node].next.end()) break;
    node = next->second;
    if (trie[node].institution) longest = {trie[node].institution, i + 1};
  }
  return longest;
}

std::size_t clinicalCentreEnding(std::span<const std::string> words) {
  const Ending* ending = clinicalEndingOf(words).second;
  // The result is a number of words: 3 for a name ending in "hospitals and clinics", 0 for no
  // clinical ending.
  return ending ? ending->size() : 0;
}

const KnownInstitution* separateInstitutionOf(std::span<const std::string> words) {
  static const std::unordered_map<std::string, const KnownInstitution*> index = [] {
    std::unordered_map<std::string, const KnownInstitution*> out;
    for (const KnownInstitution& known : knownInstitutions()) {
      // When two institutions list the same separate name, try_emplace keeps the earlier one.
      for (const NameWords& name : known.Separate) out.try_emplace(joinedWords(name), &known);
    }
    return out;
  }();
  if (words.empty()) return nullptr;
  const auto found = index.find(joinedWords(words));
  return found == index.end() ? nullptr : found->second;
}

std::span<const ListedWords> listedCitiesBeginningWith(std::string_view word) {
  using CitiesByFirstWord =
      std::unordered_map<std::string, std::vector<ListedWords>, WordHash, std::equal_to<>>;
  static const CitiesByFirstWord index = [] {
    CitiesByFirstWord out;
    for (const KnownInstitution& known : knownInstitutions()) {
      // Cities are grouped by first word only, so the caller still has to compare the remaining
      // words of each one returned.
      for (const NameWords& city : known.Cities) out[city.front()].push_back({&known, &city});
    }
    return out;
  }();
  const auto found = index.find(word);
  // The span views the static index, so it stays valid after the call.
  return found == index.end() ? std::span<const ListedWords>{} : std::span(found->second);
}

// A town's own entry replaces the institution-wide schools and is not joined with them: a town
// listed with "none" gives 0 even where the institution holds medicine. The whole town must match,
// word for word; otherwise the institution's schools apply, or 0 if it lists none.
HealthSchools KnownInstitution::schoolsIn(std::span<const std::string> town) const {
  for (const SchoolsTown& scoped : SchoolsTowns) {
    if (std::ranges::equal(scoped.Town, town)) return scoped.Schools;
  }
  return Schools.value_or(0);
}

}  // namespace orvanta
