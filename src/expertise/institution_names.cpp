#include "expertise/institution_names.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "expertise/institution_label.hpp"

namespace orvanta {
namespace {

using WordList = std::initializer_list<std::string_view>;
using WordSpan = std::span<const std::string>;

// How the award services shorten the words of institution names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kAbbreviations = {{
    {"univ", "university"},
    {"inst", "institute"},
    {"coll", "college"},
    {"tech", "technology"},
    {"ctr", "center"},
    {"res", "research"},
}};

constexpr std::array<std::string_view, 5> kSUNY = {"state", "university", "of", "new", "york"};

// Legal-entity wrappers around an institution's name (after "the" is gone).
const std::vector<NameWords>& leadingWrappers() {
  static const std::vector<NameWords> wrappers = {
      {"president", "and", "fellows", "of"},
      {"board", "of", "trustees", "of"},
      {"board", "of", "regents", "of"},
      {"trustees", "of"},
      {"regents", "of"},
  };
  return wrappers;
}

const std::vector<NameWords>& closingWrappers() {
  static const std::vector<NameWords> wrappers = {
      {"board", "of", "trustees"}, {"board", "of", "regents"}, {"inc"}, {"incorporated"},
      {"research", "corporation"}, {"research", "corp"},
  };
  return wrappers;
}

bool isOneOf(std::string_view word, WordList list) {
  return std::ranges::find(list, word) != list.end();
}

bool beginsWith(WordSpan words, std::span<const std::string_view> prefix) {
  return words.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

bool beginsWith(WordSpan words, WordList prefix) {
  return beginsWith(words, std::span(prefix.begin(), prefix.size()));
}

bool endsWith(const NameWords& words, const NameWords& suffix) {
  return words.size() > suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), words.end() - suffix.size());
}

bool namesInstitutionKind(std::string_view word) {
  return isOneOf(word, {"university", "college", "institute"});
}

// "St" is "State" after a word and before the kind of institution or at the
// end ("Michigan St Univ"); elsewhere it is "Saint" ("Mount St Mary's", "St
// Olaf College", "St Louis") and stays as it is.
bool standsForState(const NameWords& words, std::size_t i) {
  return words[i] == "st" && i > 0 && (i + 1 == words.size() || namesInstitutionKind(words[i + 1]));
}

void expandAbbreviations(NameWords& words) {
  for (std::string& word : words) {
    auto it = std::ranges::find(kAbbreviations, word, [](const auto& a) { return a.first; });
    if (it != kAbbreviations.end()) word = it->second;
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (standsForState(words, i)) words[i] = "state";
  }
}

// "Board of Regents, NSHE, obo University of Nevada, Reno" names the
// university that the board acts for.
void dropAgent(NameWords& words) {
  for (std::size_t i = words.size(); i-- > 0;) {
    WordSpan from = WordSpan(words).subspan(i);
    std::size_t length = from.front() == "obo"                      ? 1
                         : beginsWith(from, {"on", "behalf", "of"}) ? 3
                                                                    : 0;
    if (length > 0 && i + length < words.size()) {
      words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i + length));
      return;
    }
  }
}

// A closing "Corporation" goes only after "Research": "Georgia Tech Research
// Corporation" is the research arm's name without it.
void dropWrappers(NameWords& words) {
  for (const NameWords& wrapper : leadingWrappers()) {
    if (words.size() > wrapper.size() && wordsBeginWith(words, wrapper)) {
      words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(wrapper.size()));
      break;
    }
  }
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (const NameWords& wrapper : closingWrappers()) {
      if (!endsWith(words, wrapper)) continue;
      // "research" stays: only the corporation is the wrapper.
      words.resize(words.size() - (wrapper.front() == "research" ? 1 : wrapper.size()));
      dropped = true;
    }
  }
}

// "SUNY" written out, but dropped right after the full name ("... of New
// York (SUNY)"); then the full name followed by a campus (no other
// institution's name) becomes "University" and the campus, as "University
// at Buffalo" reads once "at" is gone.
void unifySUNY(NameWords& words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != "suny") continue;
    bool afterFullName =
        i >= kSUNY.size() && beginsWith(WordSpan(words).subspan(i - kSUNY.size()), kSUNY);
    words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
    if (!afterFullName) {
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(i), kSUNY.begin(), kSUNY.end());
    }
  }
  for (std::size_t i = 0; i + kSUNY.size() < words.size(); ++i) {
    if (!beginsWith(WordSpan(words).subspan(i), kSUNY)) continue;
    WordSpan campus = WordSpan(words).subspan(i + kSUNY.size());
    if (std::ranges::none_of(campus.first(std::min<std::size_t>(campus.size(), 3)),
                             namesInstitutionKind)) {
      auto at = words.begin() + static_cast<std::ptrdiff_t>(i);
      words.erase(at + 1, at + static_cast<std::ptrdiff_t>(kSUNY.size()));
      words[i] = "university";
    }
    return;
  }
}

// "CUNY Queens College": the City University of New York's colleges are
// named with the system's short name before or after their own.
void dropCUNY(NameWords& words) {
  if (words.size() > 1) std::erase(words, "cuny");
}

// The list entry one of whose names begins the words, the longest such
// name, and that name's length.
std::pair<const KnownInstitution*, std::size_t> listedPrefix(const NameWords& words) {
  std::pair<const KnownInstitution*, std::size_t> best{nullptr, 0};
  for (const KnownInstitution& known : knownInstitutions()) {
    for (const NameWords& name : known.Names) {
      if (name.size() > best.second && wordsBeginWith(words, name)) best = {&known, name.size()};
    }
  }
  return best;
}

// The names of the entry that do not continue another of its names.
std::vector<const NameWords*> shortestNames(const KnownInstitution& known) {
  std::vector<const NameWords*> out;
  for (const NameWords& name : known.Names) {
    bool longer = std::ranges::any_of(known.Names, [&](const NameWords& other) {
      return other.size() < name.size() && wordsBeginWith(name, other);
    });
    if (!longer) out.push_back(&name);
  }
  return out;
}

void addForm(std::vector<NameWords>& forms, NameWords form) {
  if (std::ranges::find(forms, form) == forms.end()) forms.push_back(std::move(form));
}

// Words of a school, college, department or other unit of an institution.
bool isUnitWord(std::string_view word) {
  return isOneOf(word, {"school",       "college",  "department", "dept",       "division",
                        "faculty",      "center",   "centre",     "institute",  "laboratory",
                        "laboratories", "lab",      "research",   "foundation", "office",
                        "program",      "hospital", "library",    "museum",     "observatory"});
}

NameContinuation kindOf(WordSpan words) {
  if (std::ranges::any_of(words.first(std::min<std::size_t>(words.size(), 3)), isUnitWord)) {
    return NameContinuation::Unit;
  }
  auto namesOther = [](const std::string& w) { return isOneOf(w, {"university", "polytechnic"}); };
  if (std::ranges::any_of(words.first(std::min<std::size_t>(words.size(), 4)), namesOther)) {
    return NameContinuation::OtherInstitution;
  }
  return NameContinuation::Place;
}

std::size_t ownCampusLength(WordSpan words, const KnownInstitution* known) {
  std::size_t length = 0;
  for (WordList campus : {WordList{"main", "campus"}, WordList{"campus"}}) {
    if (length == 0 && beginsWith(words, campus)) length = campus.size();
  }
  if (!known) return length;
  for (const NameWords& campus : known->OwnCampuses) {
    if (campus.size() > length && wordsBeginWith(words, campus)) length = campus.size();
  }
  return length;
}

}  // namespace

bool wordsBeginWith(std::span<const std::string> words, std::span<const std::string> prefix) {
  return !prefix.empty() && words.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), words.begin());
}

NameWords institutionNameWords(std::string_view name) {
  NameWords words = institutionLabelWords(name);
  expandAbbreviations(words);
  dropAgent(words);
  std::erase_if(words, [](const std::string& w) { return isOneOf(w, {"the", "at", "in"}); });
  dropWrappers(words);
  unifySUNY(words);
  dropCUNY(words);
  return words;
}

std::size_t InstitutionNameForms::formAt(std::span<const std::string> words,
                                         bool withAliases) const {
  for (const NameWords& form : Forms) {
    if ((withAliases || form == Own) && wordsBeginWith(words, form)) return form.size();
  }
  return 0;
}

InstitutionNameForms institutionNameForms(std::string_view name) {
  InstitutionNameForms out;
  out.Own = institutionNameWords(name);
  if (out.Own.empty()) return out;
  addForm(out.Forms, out.Own);
  auto [known, prefix] = listedPrefix(out.Own);
  if (known && prefix == out.Own.size()) {
    out.Known = known;
    for (const NameWords& alias : known->Names) addForm(out.Forms, alias);
  } else if (known) {
    const NameWords campus(out.Own.begin() + static_cast<std::ptrdiff_t>(prefix), out.Own.end());
    for (const NameWords* shortest : shortestNames(*known)) {
      NameWords form = *shortest;
      form.insert(form.end(), campus.begin(), campus.end());
      addForm(out.Forms, std::move(form));
    }
  }
  std::ranges::stable_sort(out.Forms, std::greater{}, &NameWords::size);
  return out;
}

ContinuationReading readNameContinuation(std::span<const std::string> words,
                                         const KnownInstitution* known) {
  if (words.empty()) return {};
  const std::size_t own = ownCampusLength(words, known);
  WordSpan rest = words.subspan(own);
  if (own == 0) return {kindOf(rest), rest};
  if (rest.empty()) return {NameContinuation::OwnCampus, rest};
  // After its own campus a place is where the campus lies ("Ann Arbor, MI").
  NameContinuation kind = kindOf(rest);
  return {kind == NameContinuation::Place ? NameContinuation::OwnCampus : kind, rest};
}

bool hasCampusWord(std::span<const std::string> words) {
  return std::ranges::any_of(words, [](const std::string& w) {
    return isOneOf(w, {"county", "campus", "system"});
  });
}

bool isOwnCity(const KnownInstitution& known, std::string_view city) {
  NameWords words = institutionNameWords(city);
  return !words.empty() && std::ranges::find(known.Cities, words) != known.Cities.end();
}

}  // namespace orvanta
