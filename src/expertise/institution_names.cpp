#include "expertise/institution_names.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "core/text.hpp"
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

// How far a campus's or a unit's name reaches into the words after an
// institution's name; what lies further is an address or another part.
constexpr std::size_t kPlaceWords = 6;

constexpr std::array<std::string_view, 5> kSUNY = {"state", "university", "of", "new", "york"};

// Legal-entity wrappers that name the body governing an institution, before
// its name wherever they stand (after "the" is gone).
const std::vector<NameWords>& governingWrappers() {
  static const std::vector<NameWords> wrappers = {
      {"president", "and", "fellows", "of"},
      {"rector", "and", "visitors", "of"},
      {"board", "of", "trustees", "of"},
      {"board", "of", "regents", "of"},
      {"board", "of", "supervisors", "of"},
      {"board", "of", "governors", "of"},
      {"board", "of", "visitors", "of"},
      {"research", "corporation", "of"},
      {"research", "foundation", "of"},
      {"curators", "of"},
      {"trustees", "of"},
      {"regents", "of"},
  };
  return wrappers;
}

// Wrappers at the end of a name; a closing "Corporation" goes only after
// "Research": "Georgia Tech Research Corporation" is the research arm's name
// without it. The land-grant tail of a legal name ("Louisiana State
// University and Agricultural and Mechanical College") names the same
// university.
struct ClosingWrapper {
  NameWords words;
  std::size_t kept = 0;  // leading words of the wrapper that stay
};

const std::vector<ClosingWrapper>& closingWrappers() {
  static const std::vector<ClosingWrapper> wrappers = {
      {{"board", "of", "trustees"}},
      {{"board", "of", "regents"}},
      {{"inc"}},
      {{"incorporated"}},
      {{"research", "corporation"}, 1},
      {{"research", "corp"}, 1},
      {{"and", "agricultural", "and", "mechanical", "college"}},
      {{"and", "state", "agricultural", "college"}},
  };
  return wrappers;
}

// A research foundation receives awards for its university: "Purdue Research
// Foundation" and "Georgia Southern University Research and Service
// Foundation" are their universities.
const std::vector<NameWords>& foundationWrappers() {
  static const std::vector<NameWords> wrappers = {
      {"research", "and", "service", "foundation"},
      {"research", "foundation"},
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

// Whether the words say what kind of institution they name.
bool hasKindWord(WordSpan words) {
  return std::ranges::any_of(words, [](const std::string& w) {
    return namesInstitutionKind(w) || isOneOf(w, {"polytechnic", "technology"});
  });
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

// "A&M" (the label's "a and m") is "Agricultural and Mechanical", "A&T"
// "Agricultural and Technical", so both spellings compare alike and the
// letters stay significant.
void expandLandGrantLetters(NameWords& words) {
  for (std::size_t i = 0; i + 2 < words.size(); ++i) {
    if (words[i] != "a" || words[i + 1] != "and") continue;
    const std::string& last = words[i + 2];
    if (last != "m" && last != "t") continue;
    words[i + 2] = last == "m" ? "mechanical" : "technical";
    words[i] = "agricultural";
    i += 2;
  }
}

// A name's first "St" is "Saint": "St. Louis University".
void spellOutLeadingSaint(NameWords& words) {
  if (words.size() > 1 && words.front() == "st") words.front() = "saint";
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

// The governing wrappers go in one pass, unless nothing else is left.
void dropGoverningWrappers(NameWords& words) {
  auto wrapperAt = [&](std::size_t i) -> std::size_t {
    const WordSpan from = WordSpan(words).subspan(i);
    auto wrapper = std::ranges::find_if(
        governingWrappers(), [&](const NameWords& w) { return wordsBeginWith(from, w); });
    return wrapper == governingWrappers().end() ? 0 : wrapper->size();
  };
  std::size_t kept = 0;
  for (std::size_t i = 0; i < words.size();) {
    const std::size_t wrapper = wrapperAt(i);
    if (wrapper > 0) {
      i += wrapper;
    } else {
      words[kept++].swap(words[i++]);
    }
  }
  // Only a wrapper ("Trustees of") stays as it was.
  if (kept > 0) words.resize(kept);
}

// Each pass drops one wrapper from the end, so the passes are as many as
// the words they drop.
void dropClosingWrappers(NameWords& words) {
  for (bool dropped = true; dropped;) {
    dropped = false;
    for (const ClosingWrapper& wrapper : closingWrappers()) {
      if (!endsWith(words, wrapper.words)) continue;
      words.resize(words.size() - (wrapper.words.size() - wrapper.kept));
      dropped = true;
    }
    for (const NameWords& wrapper : foundationWrappers()) {
      if (!endsWith(words, wrapper)) continue;
      words.resize(words.size() - wrapper.size());
      if (!hasKindWord(words)) words.emplace_back("university");
      dropped = true;
      break;
    }
  }
}

void dropWrappers(NameWords& words) {
  dropGoverningWrappers(words);
  dropClosingWrappers(words);
}

bool endsWithFullSUNYName(WordSpan words) {
  return words.size() >= kSUNY.size() && beginsWith(words.last(kSUNY.size()), kSUNY);
}

// "SUNY" written out, but dropped right after the full name ("... of New
// York (SUNY)"); then the full name followed by a campus (no other
// institution's name) becomes "University" and the campus, as "University
// at Buffalo" reads once "at" is gone. One pass over the words, however
// many times "SUNY" stands in them.
void unifySUNY(NameWords& words) {
  if (std::ranges::find(words, "suny") != words.end()) {
    NameWords out;
    out.reserve(words.size());
    for (std::string& word : words) {
      if (word != "suny") {
        out.push_back(std::move(word));
      } else if (!endsWithFullSUNYName(out)) {
        out.insert(out.end(), kSUNY.begin(), kSUNY.end());
      }
    }
    words = std::move(out);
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
std::pair<const KnownInstitution*, std::size_t> listedPrefix(WordSpan words) {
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

// Words every kind of institution name holds.
bool isCommonNameWord(std::string_view word) {
  return namesInstitutionKind(word) ||
         isOneOf(word, {"of", "and", "for", "state", "saint", "st", "technology", "polytechnic",
                        "city", "new", "north", "south", "east", "west", "central", "community"});
}

// Whether a name of the listed institution holds every word of the name
// that names rather than says its kind: "Miami University" and "University
// of Miami", "Washington College" and "University of Washington" are
// namesakes; "Florida A&M University" and "Florida State University" are not.
bool isNamesakeOf(WordSpan name, const KnownInstitution& other) {
  auto distinctive = [](const std::string& word) { return !isCommonNameWord(word); };
  if (std::ranges::none_of(name, distinctive)) return false;
  return std::ranges::any_of(other.Names, [&](const NameWords& n) {
    return std::ranges::all_of(name, [&](const std::string& word) {
      return !distinctive(word) || std::ranges::find(n, word) != n.end();
    });
  });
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

WordSpan head(WordSpan words, std::size_t count) {
  return words.first(std::min(words.size(), count));
}

// Whether the words begin with another institution's name: "University" or
// "Polytechnic" among the first words, a "College" or "Institute" that is
// not a unit's "College of ..." ("University College", "Blue Ash College"),
// or a name of the alias list.
bool namesAnotherInstitution(WordSpan words) {
  const WordSpan first = head(words, 4);
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (isOneOf(first[i], {"university", "polytechnic"})) return true;
    if (isOneOf(first[i], {"college", "institute"}) &&
        (i + 1 == words.size() || !isOneOf(words[i + 1], {"of", "for", "on"}))) {
      return true;
    }
  }
  return listedPrefix(words).first != nullptr;
}

NameContinuation kindOf(WordSpan words) {
  if (namesAnotherInstitution(words)) return NameContinuation::OtherInstitution;
  if (std::ranges::any_of(head(words, 3), isUnitWord)) return NameContinuation::Unit;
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

NameWords institutionListWords(std::string_view name) {
  NameWords words = institutionLabelWords(name);
  expandAbbreviations(words);
  expandLandGrantLetters(words);
  dropAgent(words);
  std::erase_if(words, [](const std::string& w) { return isOneOf(w, {"the", "at", "in"}); });
  dropWrappers(words);
  spellOutLeadingSaint(words);
  unifySUNY(words);
  dropCUNY(words);
  return words;
}

// "Loyola University of Chicago" is "Loyola University Chicago": an "of"
// between a named institution's kind and a city of the alias list is none.
// "State University of New York" and "University of Chicago" keep theirs.
NameWords institutionNameWords(std::string_view name) {
  NameWords words = institutionListWords(name);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool ofBeforeCity =
        words[i] == "of" && kept >= 2 && namesInstitutionKind(words[kept - 1]) &&
        !isCommonNameWord(words[kept - 2]) && cityAt(WordSpan(words).subspan(i + 1)) != nullptr;
    if (!ofBeforeCity) words[kept++].swap(words[i]);
  }
  words.resize(kept);
  return words;
}

const KnownInstitution* cityAt(std::span<const std::string> words) {
  for (const KnownInstitution& known : knownInstitutions()) {
    for (const NameWords& city : known.Cities) {
      if (wordsBeginWith(words, city)) return &known;
    }
  }
  return nullptr;
}

bool isNamesakeCity(std::span<const std::string> name, const KnownInstitution* known,
                    std::span<const std::string> place) {
  if (known && std::ranges::any_of(known->Cities, [&](const NameWords& city) {
        return wordsBeginWith(place, city);
      })) {
    return false;
  }
  // "Amherst College, Amherst": an institution named after its own city.
  auto inName = [&](const NameWords& city) {
    return std::ranges::all_of(
        city, [&](const std::string& w) { return std::ranges::find(name, w) != name.end(); });
  };
  for (const KnownInstitution& other : knownInstitutions()) {
    if (&other == known || !isNamesakeOf(name, other)) continue;
    for (const NameWords& city : other.Cities) {
      if (wordsBeginWith(place, city) && !inName(city)) return true;
    }
  }
  return false;
}

std::size_t InstitutionNameForms::formAt(std::span<const std::string> words,
                                         bool withAliases) const {
  for (const NameWords& form : Forms) {
    if ((withAliases || form == Own) && wordsBeginWith(words, form)) return form.size();
  }
  return 0;
}

std::size_t InstitutionNameForms::systemAt(std::span<const std::string> words) const {
  std::size_t length = 0;
  for (const NameWords& system : SystemForms) {
    if (system.size() > length && wordsBeginWith(words, system)) length = system.size();
  }
  return length;
}

std::size_t InstitutionNameForms::schoolAt(std::span<const std::string> words) const {
  if (!wordsBeginWith(words, Stem)) return 0;
  const WordSpan rest = words.subspan(Stem.size());
  const bool school = std::ranges::find(head(rest, 3), "school") != head(rest, 3).end();
  return school && kindOf(rest) == NameContinuation::Unit ? Stem.size() : 0;
}

// A name typed without its kind ("Clemson", "Texas A&M") also stands for
// the university of that name.
InstitutionNameForms institutionNameForms(std::string_view name) {
  InstitutionNameForms out;
  out.Own = institutionNameWords(name);
  if (out.Own.empty()) return out;
  addForm(out.Forms, out.Own);
  NameWords full = out.Own;
  if (!hasKindWord(full)) {
    full.emplace_back("university");
    addForm(out.Forms, full);
  }
  if (full.size() >= 2 && full.back() == "university" && !isCommonNameWord(full.front())) {
    out.Stem.assign(full.begin(), full.end() - 1);
  }
  auto [known, prefix] = listedPrefix(out.Own);
  if (auto [fullKnown, fullPrefix] = listedPrefix(full); fullKnown && fullPrefix == full.size()) {
    known = fullKnown;  // listed with its kind: "Clemson University"
    prefix = out.Own.size();
  }
  if (known && prefix == out.Own.size()) {
    out.Known = known;
    out.SystemForms = known->Systems;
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
  // After its own campus a place is where the campus lies: its city or an
  // address ("Twin Cities, Minneapolis", "Ann Arbor, MI"); another place
  // after the rest of a longer name is another campus ("Texas A&M"
  // "University" "Corpus Christi").
  NameContinuation kind = kindOf(rest);
  const bool where = ownCampusLength(rest, known) > 0 || rest.front().size() <= 2 ||
                     std::ranges::any_of(rest.front(), isAsciiDigit);
  return {kind == NameContinuation::Place && where ? NameContinuation::OwnCampus : kind, rest};
}

bool hasCampusWord(std::span<const std::string> words) {
  return std::ranges::any_of(head(words, kPlaceWords), [](const std::string& w) {
    return isOneOf(w, {"county", "campus", "system"});
  });
}

bool isOwnCity(const KnownInstitution& known, std::string_view city) {
  NameWords words = institutionNameWords(city);
  return !words.empty() && std::ranges::find(known.Cities, words) != known.Cities.end();
}

}  // namespace orvanta
