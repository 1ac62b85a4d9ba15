#include "expertise/institution_names.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/text.hpp"
#include "expertise/institution_label.hpp"
#include "expertise/institution_places.hpp"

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
      {"president", "and", "trustees", "of"},
      {"rector", "and", "visitors", "of"},
      {"board", "of", "trustees", "of"},
      {"board", "of", "regents", "of"},
      {"board", "of", "supervisors", "of"},
      {"board", "of", "governors", "of"},
      {"board", "of", "visitors", "of"},
      {"research", "corporation", "of"},
      {"research", "foundation", "of"},
      {"administrators", "of"},
      {"curators", "of"},
      {"trustees", "of"},
      {"regents", "of"},
  };
  return wrappers;
}

// Wrappers at the end of a name; a closing "Corporation" goes only after
// "Research": "Georgia Tech Research Corporation" is the research arm's name
// without it. The land-grant tail of a legal name ("Louisiana State
// University and Agricultural and Mechanical College") and the state system
// of "University of Pittsburgh-Of the Commonwealth System of Higher
// Education" name the same university.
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
      // The legal names of Pennsylvania's state-related universities.
      {{"of", "commonwealth", "system", "of", "higher", "education"}},
  };
  return wrappers;
}

// A university's research institute receives awards for it ("Augusta
// University Research Institute"); without a kind before it, the institute
// is one of its own ("Southwest Research Institute").
constexpr std::array<std::string_view, 2> kResearchInstitute = {"research", "institute"};

// A research foundation receives awards for its university: "Purdue Research
// Foundation", "Georgia Southern University Research and Service
// Foundation" and "Humboldt State University Sponsored Programs Foundation"
// are their universities.
const std::vector<NameWords>& foundationWrappers() {
  static const std::vector<NameWords> wrappers = {
      {"research", "and", "service", "foundation"},
      {"research", "foundation"},
      {"sponsored", "programs", "foundation"},
  };
  return wrappers;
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

// "St" is "State" after a word and before the kind of institution or at the
// end ("Michigan St Univ"); elsewhere it is "Saint" ("Mount St Mary's", "St
// Olaf College", "St Louis") and stays as it is.
bool standsForState(const NameWords& words, std::size_t i) {
  return std::string_view(words[i]) == "st" && i > 0 &&
         (i + 1 == words.size() || namesInstitutionKind(words[i + 1]));
}

// "U" is "University" before "of" ("U of Minnesota") and closing a name
// after a word ("Boston U"); a "U" among single letters ("U.S.", "U.K.") is
// one of them.
bool standsForUniversity(const NameWords& words, std::size_t i) {
  if (std::string_view(words[i]) != "u") return false;
  if (i + 1 < words.size()) return std::string_view(words[i + 1]) == "of";
  return i > 0 && words[i - 1].size() > 1;
}

// From the last word back, so the word after each is written out: "Tech"
// before the kind is "Technological" ("Tennessee Tech University" is
// "Tennessee Technological University"), elsewhere "Technology".
void expandAbbreviations(NameWords& words) {
  for (std::size_t i = words.size(); i-- > 0;) {
    std::string& word = words[i];
    if (word.size() == 1 && standsForUniversity(words, i)) word = "university";
    if (word.size() < 3 || word.size() > 4) continue;  // the abbreviations' lengths
    auto it = std::ranges::find(kAbbreviations, word, [](const auto& a) { return a.first; });
    if (it == kAbbreviations.end()) continue;
    const bool beforeKind =
        word == "tech" && i + 1 < words.size() && namesInstitutionKind(words[i + 1]);
    word = beforeKind ? "technological" : it->second;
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
    if (std::string_view(words[i]) != "a" || std::string_view(words[i + 1]) != "and") continue;
    const std::string& last = words[i + 2];
    if (last != "m" && last != "t") continue;
    words[i + 2] = last == "m" ? "mechanical" : "technical";
    words[i] = "agricultural";
    i += 2;
  }
}

// "Kapiolani CC": a closing "CC" after a name is "Community College" (not
// the "CC" of a postal box, "CC 67").
void spellOutCommunityCollege(NameWords& words) {
  if (words.size() < 2 || words.back() != "cc") return;
  words.back() = "community";
  words.emplace_back("college");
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
    std::size_t length = std::string_view(from.front()) == "obo"    ? 1
                         : beginsWith(from, {"on", "behalf", "of"}) ? 3
                                                                    : 0;
    if (length > 0 && i + length < words.size()) {
      words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(i + length));
      return;
    }
  }
}

// The governing wrappers by their first letter, in their order: most words
// differ from every one of them in it.
const std::array<std::vector<const NameWords*>, 256>& governingWrappersByFirstLetter() {
  static const auto byLetter = [] {
    std::array<std::vector<const NameWords*>, 256> out;
    for (const NameWords& wrapper : governingWrappers()) {
      out[static_cast<unsigned char>(wrapper.front().front())].push_back(&wrapper);
    }
    return out;
  }();
  return byLetter;
}

// The length of the governing wrapper that begins the words; 0 when none does.
std::size_t governingWrapperAt(WordSpan words) {
  if (words.empty() || words.front().empty()) return 0;
  const auto& same = governingWrappersByFirstLetter()[static_cast<unsigned char>(words[0][0])];
  auto wrapper =
      std::ranges::find_if(same, [&](const NameWords* w) { return wordsBeginWith(words, *w); });
  return wrapper == same.end() ? 0 : (*wrapper)->size();
}

// "Board of Trustees of the University of Alabama for the University of
// Alabama at Birmingham": a governing body's name, then "for" the
// institution it acts for, as after "on behalf of"; a "for" that no kind of
// institution follows belongs to a name ("... for Medical Sciences").
void dropGoverningBodyFor(NameWords& words) {
  const std::size_t start = !words.empty() && words.front() == "the" ? 1 : 0;
  const WordSpan body = WordSpan(words).subspan(start);
  if (governingWrapperAt(body) == 0) return;
  auto forWord = std::ranges::find(body, std::string_view("for"));
  if (forWord == body.end()) return;
  const auto after = static_cast<std::size_t>(forWord - body.begin()) + start + 1;
  if (std::ranges::any_of(WordSpan(words).subspan(after), namesInstitutionKind)) {
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(after));
  }
}

// The governing wrappers go in one pass, unless nothing else is left.
void dropGoverningWrappers(NameWords& words) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < words.size();) {
    const std::size_t wrapper = governingWrapperAt(WordSpan(words).subspan(i));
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
// the wrappers they drop; where the first word of a kind stands is kept, so
// that no pass reads the words again.
void dropClosingWrappers(NameWords& words) {
  // Where the first word of a kind stands, looked for once, when a
  // foundation first closes the words.
  std::optional<std::size_t> firstKind;
  // Where the first "University", "College" or "Institute" stands, looked
  // for once, when a research institute first closes the words.
  std::optional<std::size_t> firstInstitution;
  const std::size_t arm = kResearchInstitute.size();
  for (bool dropped = true; dropped;) {
    dropped = false;
    if (words.size() > arm &&
        beginsWith(WordSpan(words).last(arm), std::span(kResearchInstitute))) {
      if (!firstInstitution) {
        firstInstitution = static_cast<std::size_t>(
            std::ranges::find_if(words, namesInstitutionKind) - words.begin());
      }
      if (words.size() > *firstInstitution + arm) {
        words.resize(words.size() - arm);
        dropped = true;
      }
    }
    for (const ClosingWrapper& wrapper : closingWrappers()) {
      if (!endsWith(words, wrapper.words)) continue;
      words.resize(words.size() - (wrapper.words.size() - wrapper.kept));
      dropped = true;
    }
    for (const NameWords& wrapper : foundationWrappers()) {
      if (!endsWith(words, wrapper)) continue;
      words.resize(words.size() - wrapper.size());
      if (!firstKind) {
        firstKind =
            static_cast<std::size_t>(std::ranges::find_if(words, isKindWord) - words.begin());
      }
      if (*firstKind >= words.size()) {
        firstKind = words.size();
        words.emplace_back("university");
      }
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

// Whether the campus after "State University of New York" is a college of
// its own ("College at Brockport", "Upstate Medical University"): a kind
// among its first words that is no unit's "College of ...".
bool namesOwnCollege(WordSpan campus) {
  const WordSpan first = campus.first(std::min<std::size_t>(campus.size(), 3));
  for (std::size_t i = 0; i < first.size(); ++i) {
    const bool unit = i + 1 < campus.size() && isOneOf(campus[i + 1], {"of", "for"});
    if (namesInstitutionKind(first[i]) && !unit) return true;
  }
  return false;
}

// "SUNY" written out, but dropped right after the full name ("... of New
// York (SUNY)"); then the full name followed by a campus (no other
// institution's name) becomes "University" and the campus, as "University
// at Buffalo" reads once "at" is gone. One pass over the words, however
// many times "SUNY" stands in them.
void unifySUNY(NameWords& words) {
  constexpr std::string_view kShortName = "suny";
  if (std::ranges::find(words, kShortName) != words.end()) {
    NameWords out;
    out.reserve(words.size());
    for (std::string& word : words) {
      if (word != kShortName) {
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
    if (!namesOwnCollege(campus)) {
      auto at = words.begin() + static_cast<std::ptrdiff_t>(i);
      words.erase(at + 1, at + static_cast<std::ptrdiff_t>(kSUNY.size()));
      words[i] = "university";
    }
    return;
  }
}

// Whether "in" at i is Indiana's code ("Bloomington, IN 47405"): the last
// word, or before a ZIP code or the country.
bool isIndianaCode(const NameWords& words, std::size_t i) {
  if (i + 1 == words.size()) return true;
  const std::string& next = words[i + 1];
  return std::ranges::any_of(next, isAsciiDigit) || next == "usa";
}

// "The", "at" and "in" say nothing of which institution a name names.
void dropLinkWords(NameWords& words) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view w = words[i];
    const bool link = w == "the" || w == "at" || (w == "in" && !isIndianaCode(words, i));
    if (!link) words[kept++].swap(words[i]);
  }
  words.resize(kept);
}

// "CUNY Queens College": the City University of New York's colleges are
// named with the system's short name before or after their own.
void dropCUNY(NameWords& words) {
  if (words.size() > 1) std::erase(words, std::string_view("cuny"));
}

// Words of a school, college, department or other unit of an institution,
// its field stations among them ("Biological Station").
constexpr std::array<std::string_view, 22> kUnitWords = {
    "school",   "college",    "department",  "dept",       "division",     "faculty",
    "center",   "centre",     "institute",   "laboratory", "laboratories", "lab",
    "research", "foundation", "office",      "program",    "hospital",     "hospitals",
    "library",  "museum",     "observatory", "station"};

// How many words of a phrase before a name may name a college of its own
// ("Matanuska-Susitna College", "Harriet L. Wilkes Honors College").
constexpr std::size_t kCollegeNameWords = 6;

// How far the words that make a unit one given apart from the institution
// are looked for ("Center for Health Policy Research" is one).
constexpr std::size_t kSeparateUnitWords = 6;

// How far a unit word may stand into the words after a name: past a donor's
// name of up to three words ("Chobanian & Avedisian School of Medicine").
constexpr std::size_t kUnitWordReach = 4;

// Whether the words are a town of the alias list, alone or before an
// address: "College Park" and "College Station" name no college.
bool namesListedTown(WordSpan words) {
  if (words.empty()) return false;
  return std::ranges::any_of(listedCitiesBeginningWith(words.front()), [&](const ListedWords& c) {
    return wordsBeginWith(words, *c.words) &&
           trailingAddress(words.subspan(c.words->size())).Begin == 0;
  });
}

// "Of" and another institution's name continue a college's name with what
// it belongs to ("Phillips Community College of the University of
// Arkansas").
NameContinuation kindOf(WordSpan words) {
  if (namesListedTown(words)) return NameContinuation::Place;
  const WordSpan afterOf = !words.empty() && words.front() == "of" ? words.subspan(1) : words;
  if (namesAnotherInstitution(afterOf)) return NameContinuation::OtherInstitution;
  if (std::ranges::any_of(head(words, kUnitWordReach), isUnitWord)) return NameContinuation::Unit;
  return NameContinuation::Place;
}

// Whether the words end with a name of the alias list, whole: that name's
// institution; nullptr for none.
const KnownInstitution* listedNameEnding(WordSpan words) {
  for (std::size_t from = 0; from < words.size(); ++from) {
    const auto [known, length] = listedNameAt(words.subspan(from));
    if (known && length == words.size() - from) return known;
  }
  return nullptr;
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

bool namesInstitutionKind(std::string_view word) {
  return isOneOf(word, {"university", "college", "institute"});
}

bool isKindWord(std::string_view word) {
  return namesInstitutionKind(word) || isOneOf(word, {"polytechnic", "technology"});
}

bool isUnitWord(std::string_view word) {
  // Every unit word has three letters at least and twelve at most; most
  // words differ from each in the first letter.
  static const auto byFirstLetter = [] {
    std::array<std::vector<std::string_view>, 256> out;
    for (std::string_view unit : kUnitWords) {
      out[static_cast<unsigned char>(unit.front())].push_back(unit);
    }
    return out;
  }();
  if (word.size() < 3 || word.size() > 12) return false;
  const auto& same = byFirstLetter[static_cast<unsigned char>(word.front())];
  return std::ranges::find(same, word) != same.end();
}

bool isCommonNameWord(std::string_view word) {
  return namesInstitutionKind(word) ||
         isOneOf(word, {"of", "and", "for", "state", "saint", "st", "technology", "polytechnic",
                        "city", "new", "north", "south", "east", "west", "central", "community"});
}

bool wordsBeginWith(std::span<const std::string> words, std::span<const std::string> prefix) {
  return !prefix.empty() && words.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), words.begin());
}

std::span<const std::string> head(std::span<const std::string> words, std::size_t count) {
  return words.first(std::min(words.size(), count));
}

NameWords institutionListWords(std::string_view name) {
  NameWords words = institutionLabelWords(name);
  for (std::string& word : words) foldNameWord(word);
  expandAbbreviations(words);
  spellOutCommunityCollege(words);
  expandLandGrantLetters(words);
  dropAgent(words);
  dropGoverningBodyFor(words);
  dropLinkWords(words);
  dropWrappers(words);
  spellOutLeadingSaint(words);
  unifySUNY(words);
  dropCUNY(words);
  return words;
}

// "Loyola University of Chicago" is "Loyola University Chicago": an "of"
// between a named institution's kind and a city of the alias list is none.
// "State University of New York" and "University of Chicago" keep theirs,
// and so does a name after a unit ("Department of Chemistry University of
// Houston"), whose word before the kind is the unit's.
NameWords institutionNameWords(std::string_view name) {
  NameWords words = institutionListWords(name);
  std::size_t kept = 0;
  bool afterUnit = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const bool ofBeforeCity = std::string_view(words[i]) == "of" && !afterUnit && kept >= 2 &&
                              namesInstitutionKind(words[kept - 1]) &&
                              !isCommonNameWord(words[kept - 2]) &&
                              cityAt(WordSpan(words).subspan(i + 1)) != nullptr;
    afterUnit = afterUnit || isUnitWord(words[i]);
    if (!ofBeforeCity) words[kept++].swap(words[i]);
  }
  words.resize(kept);
  return words;
}

const KnownInstitution* cityAt(std::span<const std::string> words) {
  if (words.empty()) return nullptr;
  for (const ListedWords& city : listedCitiesBeginningWith(words.front())) {
    if (wordsBeginWith(words, *city.words)) return city.institution;
  }
  return nullptr;
}

bool namesUnitCollege(std::string_view word) {
  return isOneOf(word, {"honors", "honor", "residential", "graduate", "undergraduate", "university",
                        "medical", "dental", "veterinary", "law"});
}

bool namesAnotherInstitution(std::span<const std::string> words) {
  // No institution is named by its kind alone: "University, MS" is a town.
  if (words.size() == 1 && namesInstitutionKind(words.front())) return false;
  const WordSpan first = head(words, 4);
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (isOneOf(first[i], {"university", "polytechnic"})) return true;
    const bool unitCollege = first[i] == "college" && i > 0 && namesUnitCollege(first[i - 1]);
    if (isOneOf(first[i], {"college", "institute"}) && !unitCollege &&
        (i + 1 == words.size() || !isOneOf(words[i + 1], {"of", "for", "on"}))) {
      return true;
    }
  }
  return listedNameAt(words).first != nullptr;
}

ContinuationReading readNameContinuation(std::span<const std::string> words,
                                         const KnownInstitution* known) {
  if (words.empty()) return {};
  const std::size_t own = ownCampusLength(words, known);
  WordSpan rest = words.subspan(own);
  if (own == 0) {
    if (ownCollegeAt(rest, known) > 0) return {NameContinuation::Unit, rest};
    return {kindOf(rest), rest};
  }
  if (rest.empty()) return {NameContinuation::OwnCampus, rest};
  // After its own campus a place is where the campus lies: its city or an
  // address ("Twin Cities, Minneapolis", "Ann Arbor, MI"); another place
  // after the rest of a longer name is another campus ("Texas A&M"
  // "University" "Corpus Christi"), and "of" continues a name.
  NameContinuation kind = kindOf(rest);
  const bool where = ownCampusLength(rest, known) > 0 || !usStateCode(head(rest, 1)).empty() ||
                     std::ranges::any_of(rest.front(), isAsciiDigit);
  return {kind == NameContinuation::Place && where ? NameContinuation::OwnCampus : kind, rest};
}

bool continuesWithUnit(std::span<const std::string> words) {
  // A unit word stands near the start, past "Main Campus" at most: words
  // without one are no unit, and need no look-up of towns and institutions.
  if (std::ranges::none_of(head(words, kUnitWordReach + 2), isUnitWord)) return false;
  return readNameContinuation(words, nullptr).Kind == NameContinuation::Unit;
}

std::size_t ownCollegeAt(std::span<const std::string> words, const KnownInstitution* known) {
  std::size_t length = 0;
  if (!known) return length;
  for (const NameWords& college : known->Colleges) {
    if (college.size() > length && wordsBeginWith(words, college)) length = college.size();
  }
  return length;
}

bool holdsOwnCollege(const KnownInstitution& known, std::span<const std::string> words) {
  return std::ranges::any_of(known.Colleges, [&](const NameWords& college) {
    return college.size() <= words.size() &&
           std::ranges::equal(words.last(college.size()), college);
  });
}

bool namesSchoolOfItsOwn(std::span<const std::string> words) {
  return (!words.empty() && words.back() == "seminary") ||
         (words.size() > 3 && beginsWith(words.last(3), {"institute", "of", "religion"}));
}

CollegeBefore readCollegeBefore(std::span<const std::string> phrase, const KnownInstitution* named,
                                bool nameIsCollege) {
  // A college's name is its phrase's last words ("Department of Biology,
  // Barnard College"): what stands before them is read no further.
  phrase = phrase.last(std::min(phrase.size(), kCollegeNameWords));
  if (phrase.size() < 2) return CollegeBefore::None;
  if (namesSchoolOfItsOwn(phrase)) {
    return named && holdsOwnCollege(*named, phrase) ? CollegeBefore::Own : CollegeBefore::Other;
  }
  if (phrase.back() == "college" && phrase[phrase.size() - 2] == "community") {
    return CollegeBefore::Other;
  }
  if (namesUnitCollege(phrase[phrase.size() - 2])) return CollegeBefore::None;
  if (phrase.back() == "university") {
    // A university before a college's name is the college's parent.
    return nameIsCollege ? CollegeBefore::None : CollegeBefore::Other;
  }
  if (phrase.back() != "college") return CollegeBefore::None;
  if (named && holdsOwnCollege(*named, phrase)) return CollegeBefore::Own;
  if (const KnownInstitution* listed = listedNameEnding(phrase)) {
    return listed == named ? CollegeBefore::Own : CollegeBefore::Other;
  }
  return CollegeBefore::Unknown;
}

bool namesSeparateUnit(std::span<const std::string> unit) {
  const WordSpan first = head(unit, kSeparateUnitWords);
  auto any = [&](WordList list) {
    return std::ranges::any_of(first, [&](const std::string& w) { return isOneOf(w, list); });
  };
  if (any({"system", "branch", "extension", "foundation"})) return true;
  return any({"health", "medical", "hospital", "hospitals"}) &&
         !any({"school", "college", "faculty", "department", "dept"});
}

bool namesClinicalCentre(std::span<const std::string> unit) {
  return !unit.empty() && clinicalCentreEnding(unit) == unit.size();
}

bool namesSystemOffice(std::span<const std::string> words) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const WordSpan from = words.subspan(i);
    if (std::string_view(words[i]) == "system" || beginsWith(from, {"universities", "of"}) ||
        beginsWith(from, {"office", "of", "president"}) ||
        beginsWith(from, {"president", "s", "office"})) {
      return true;
    }
  }
  return false;
}

bool hasCampusWord(std::span<const std::string> words) {
  return std::ranges::any_of(head(words, kPlaceWords), [](const std::string& w) {
    return isOneOf(w, {"county", "campus", "system"});
  });
}

}  // namespace orvanta
