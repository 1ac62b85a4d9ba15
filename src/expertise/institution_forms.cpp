// How a roster institution's name may be written, and what the alias list
// says of where it stands: its state, its sister campuses' and its
// namesakes' cities, and the longer names of other institutions that hold it.

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <unordered_map>
#include <utility>

#include "expertise/institution_names.hpp"
#include "expertise/institution_places.hpp"

namespace orvanta {
namespace {

using WordSpan = std::span<const std::string>;

void addForm(std::vector<NameWords>& forms, NameWords form) {
  if (!form.empty() && std::ranges::find(forms, form) == forms.end()) {
    forms.push_back(std::move(form));
  }
}

bool hasKindWord(WordSpan words) {
  return std::ranges::any_of(words, [](const std::string& w) { return isKindWord(w); });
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

// The words of a name that name rather than say its kind or link words.
std::vector<std::string> distinctiveWords(WordSpan name) {
  std::vector<std::string> out;
  for (const std::string& w : name) {
    if (!namesInstitutionKind(w) && w != "of" && w != "and" && w != "for") out.push_back(w);
  }
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The names of the institution and of the systems it is a campus of.
using FamilyKeys = std::vector<const NameWords*>;

FamilyKeys familyKeys(const KnownInstitution& known) {
  FamilyKeys keys;
  for (const NameWords& name : known.Names) keys.push_back(&name);
  for (const NameWords& system : known.Systems) keys.push_back(&system);
  return keys;
}

bool oneBeginsTheOther(const NameWords& a, const NameWords& b) {
  return wordsBeginWith(a, b) || wordsBeginWith(b, a);
}

// Campuses of one system: they share a system, or one's name begins
// another's ("University of Maryland" and "University of Maryland, Baltimore
// County", "University of Tennessee" and "University of Tennessee at
// Chattanooga").
bool sameSystem(const FamilyKeys& a, const FamilyKeys& b) {
  for (const NameWords* x : a) {
    for (const NameWords* y : b) {
      if (oneBeginsTheOther(*x, *y)) return true;
    }
  }
  return false;
}

// An unlisted roster name that continues a listed name names one of its
// campuses: the listed institution is a sister campus.
bool campusOf(const NameWords& own, const FamilyKeys& other) {
  return std::ranges::any_of(other, [&](const NameWords* key) {
    return own.size() > key->size() && wordsBeginWith(own, *key);
  });
}

// A word of a listed name, where it stands; a separate institution's name
// holding the institution's ("University of Chicago Medical Center") is
// another institution's even in its own block.
struct WordPlace {
  const KnownInstitution* institution;
  const NameWords* name;
  std::size_t at;
  bool separate = false;
};

// What the alias list says of its institutions, worked out once: each one's
// family keys and sister campuses, the distinctive words of each of its
// names, and where each word stands in the list's names.
struct ListFacts {
  std::vector<FamilyKeys> family;
  std::vector<std::vector<const KnownInstitution*>> sisters;
  std::vector<std::vector<std::vector<std::string>>> distinctive;
  std::unordered_map<std::string, std::vector<WordPlace>> places;
  // The names each institution shares with its system.
  std::vector<std::vector<NameWords>> sharedNames;
  // The campuses of every shared name whose flagship's schools the list
  // gives.
  std::vector<SharedNameCampuses> sharedNameCampuses;
  // The same by their names' last words, the first of each name.
  std::unordered_map<std::string, std::vector<const SharedNameCampuses*>>
      sharedNameCampusesByLastWord;
  // Every shared name, and every system's name that is no office's.
  std::vector<NameWords> plainSystemNames;
};

std::size_t listIndex(const KnownInstitution& known) {
  return static_cast<std::size_t>(&known - knownInstitutions().data());
}

// A listed name, and the name with "University" when it says no kind
// ("Texas A&M").
std::vector<NameWords> namesWithKind(const KnownInstitution& known) {
  std::vector<NameWords> out;
  for (const NameWords& name : known.Names) {
    addForm(out, name);
    if (!hasKindWord(name)) {
      NameWords university = name;
      university.emplace_back("university");
      addForm(out, std::move(university));
    }
  }
  return out;
}

bool continues(const NameWords& name, const NameWords& form) {
  return name.size() > form.size() && wordsBeginWith(name, form);
}

// The names of the institution's system that say it is the form's "System".
bool isFormsSystem(const NameWords& system, const NameWords& form) {
  return system.size() == form.size() + 1 && system.back() == "system" && continues(system, form);
}

// Whether the sister campus shares the form of the institution's name: one
// of its names continues it ("University of Illinois Chicago"), it names
// the form as its system ("campus of: University of Illinois"), or the
// form's "System" is the system of both.
bool sharesName(const KnownInstitution& sister, const NameWords& form,
                const KnownInstitution& known) {
  if (sister.State != known.State) return false;
  if (std::ranges::any_of(sister.Names, [&](const NameWords& n) { return continues(n, form); }) ||
      std::ranges::find(sister.Systems, form) != sister.Systems.end()) {
    return true;
  }
  return std::ranges::any_of(known.Systems, [&](const NameWords& system) {
    return isFormsSystem(system, form) &&
           std::ranges::find(sister.Systems, system) != sister.Systems.end();
  });
}

// Whether a sister campus of its state shares the form, or the
// institution's own system is the form's "System".
bool sharedWithSystem(const NameWords& form, const KnownInstitution& known,
                      const std::vector<const KnownInstitution*>& sisters) {
  if (std::ranges::any_of(known.Systems,
                          [&](const NameWords& s) { return isFormsSystem(s, form); })) {
    return true;
  }
  return std::ranges::any_of(
      sisters, [&](const KnownInstitution* sister) { return sharesName(*sister, form, known); });
}

// The campuses of each name a flagship whose schools the list gives shares
// with its system.
void addSharedNameCampuses(ListFacts& facts, const KnownInstitution& known) {
  if (!known.Schools) return;
  for (const NameWords& name : facts.sharedNames[listIndex(known)]) {
    SharedNameCampuses campuses{.Name = name, .Flagship = &known, .Sisters = {}};
    for (const KnownInstitution* sister : facts.sisters[listIndex(known)]) {
      if (sharesName(*sister, name, known)) campuses.Sisters.push_back(sister);
    }
    facts.sharedNameCampuses.push_back(std::move(campuses));
  }
}

void addPlainSystemNames(ListFacts& facts, const KnownInstitution& known) {
  for (const NameWords& name : facts.sharedNames[listIndex(known)]) {
    addForm(facts.plainSystemNames, name);
  }
  for (const NameWords& system : known.Systems) {
    if (!namesSystemOffice(system)) addForm(facts.plainSystemNames, system);
  }
}

const ListFacts& listFacts() {
  static const ListFacts facts = [] {
    ListFacts out;
    const std::vector<KnownInstitution>& list = knownInstitutions();
    for (const KnownInstitution& known : list) out.family.push_back(familyKeys(known));
    for (std::size_t i = 0; i < list.size(); ++i) {
      const KnownInstitution& known = list[i];
      auto& sisters = out.sisters.emplace_back();
      for (std::size_t j = 0; j < list.size(); ++j) {
        if (j != i && sameSystem(out.family[i], out.family[j])) sisters.push_back(&list[j]);
      }
      auto& distinctive = out.distinctive.emplace_back();
      for (const NameWords& name : known.Names) {
        distinctive.push_back(distinctiveWords(name));
        for (std::size_t at = 0; at < name.size(); ++at) {
          out.places[name[at]].push_back({&known, &name, at});
        }
      }
      for (const NameWords& name : known.Separate) {
        for (std::size_t at = 0; at < name.size(); ++at) {
          out.places[name[at]].push_back({&known, &name, at, true});
        }
      }
    }
    for (const KnownInstitution& known : list) {
      auto& shared = out.sharedNames.emplace_back();
      for (NameWords& name : namesWithKind(known)) {
        if (sharedWithSystem(name, known, out.sisters[listIndex(known)])) {
          shared.push_back(std::move(name));
        }
      }
    }
    for (const KnownInstitution& known : list) {
      addSharedNameCampuses(out, known);
      addPlainSystemNames(out, known);
    }
    for (const SharedNameCampuses& campuses : out.sharedNameCampuses) {
      auto& same = out.sharedNameCampusesByLastWord[campuses.Name.back()];
      if (std::ranges::none_of(
              same, [&](const SharedNameCampuses* c) { return c->Name == campuses.Name; })) {
        same.push_back(&campuses);
      }
    }
    return out;
  }();
  return facts;
}

void addCities(std::vector<NameWords>& to, const KnownInstitution& from,
               const InstitutionNameForms& forms) {
  for (const NameWords& city : from.Cities) {
    if (!forms.isOwnCity(city) && std::ranges::find(to, city) == to.end()) to.push_back(city);
  }
}

// The cities of its system's other campuses (for an unlisted campus, of the
// listed institutions whose name it continues).
void addSisterCities(InstitutionNameForms& out, const ListFacts& facts) {
  if (out.Known) {
    for (const KnownInstitution* sister : facts.sisters[listIndex(*out.Known)]) {
      addCities(out.SisterCities, *sister, out);
    }
    return;
  }
  for (const KnownInstitution& other : knownInstitutions()) {
    if (campusOf(out.Own, facts.family[listIndex(other)])) {
      addCities(out.SisterCities, other, out);
    }
  }
}

// Namesakes are named by the same words but for their kind and its place:
// "Miami University" and "University of Miami", "Washington College" and
// "University of Washington"; "Georgia State University" and "Georgia
// Institute of Technology" are not, nor "Florida A&M University" and
// "Florida State University".
void addNamesakeCities(InstitutionNameForms& out, const ListFacts& facts) {
  const std::vector<std::string> distinctive = distinctiveWords(out.Own);
  if (distinctive.empty()) return;
  for (const KnownInstitution& other : knownInstitutions()) {
    if (&other != out.Known &&
        std::ranges::find(facts.distinctive[listIndex(other)], distinctive) !=
            facts.distinctive[listIndex(other)].end()) {
      addCities(out.NamesakeCities, other, out);
    }
  }
}

// The longer names that hold a form: another listed institution's anywhere
// in them, the institution's own further into them ("Rice University" in
// "William Marsh Rice University"), and a separate institution's that
// holds its name ("University of Chicago Medical Center"), where the longer
// name decides.
void addLongerNames(InstitutionNameForms& out, const ListFacts& facts) {
  for (const NameWords& form : out.Forms) {
    auto places = facts.places.find(form.front());
    if (places == facts.places.end()) continue;
    for (const WordPlace& place : places->second) {
      const NameWords& name = *place.name;
      if (name.size() <= form.size() || place.at + form.size() > name.size()) continue;
      if (place.institution == out.Known && place.at == 0 && !place.separate) continue;
      if (place.institution == out.SeparateOf && place.separate) continue;
      if (std::equal(form.begin(), form.end(),
                     name.begin() + static_cast<std::ptrdiff_t>(place.at))) {
        out.LongerNames.push_back({&name, place.at, form.size()});
      }
    }
  }
}

// The forms of a listed institution's name that its system shares, and the
// stem of its schools when its own name is one ("Texas A&M" "School of
// Medicine").
void addSharedNames(InstitutionNameForms& out, const ListFacts& facts) {
  if (!out.Known) return;
  for (const NameWords& form : out.Forms) {
    if (sharedWithSystem(form, *out.Known, facts.sisters[listIndex(*out.Known)])) {
      out.SharedNames.push_back(form);
    }
  }
  if (out.Stem.empty()) return;
  NameWords university = out.Stem;
  university.emplace_back("university");
  if (out.isSharedName(university)) out.SharedNames.push_back(out.Stem);
}

// Whether the name holds the shared name and, beside it, a unit word that
// is no part of its own town ("University of Illinois College of Medicine",
// "Institute for Astronomy, University of Hawaii"; not "University of
// Maryland, College Park").
bool namesUnitOf(const NameWords& name, const NameWords& shared, const InstitutionNameForms& out) {
  if (name.size() <= shared.size()) return false;
  const auto found = std::ranges::search(name, shared);
  if (found.empty()) return false;
  const WordSpan before(name.begin(), found.begin()), after(found.end(), name.end());
  if (before.empty() && out.isOwnCity(after)) return false;
  return std::ranges::any_of(before, isUnitWord) || std::ranges::any_of(after, isUnitWord);
}

// Its names that hold a name its system shares (its own or a sister's of its
// state) and a unit word: the names of its units.
void addUnitNames(InstitutionNameForms& out, const ListFacts& facts) {
  std::vector<const NameWords*> shared;
  for (const NameWords& name : facts.sharedNames[listIndex(*out.Known)]) shared.push_back(&name);
  for (const KnownInstitution* campus : facts.sisters[listIndex(*out.Known)]) {
    if (campus->State != out.Known->State) continue;
    for (const NameWords& name : facts.sharedNames[listIndex(*campus)]) shared.push_back(&name);
  }
  for (const NameWords& name : out.Known->Names) {
    if (std::ranges::any_of(shared,
                            [&](const NameWords* s) { return namesUnitOf(name, *s, out); })) {
      addForm(out.UnitNames, name);
    }
  }
}

const InstitutionNameForms* flagshipForms(const KnownInstitution& flagship);

// The flagships whose name it shares, where it holds schools of its own.
void addFlagships(InstitutionNameForms& out, const ListFacts& facts) {
  if (!out.Known->Schools || *out.Known->Schools == 0) return;
  for (const SharedNameCampuses& campuses : facts.sharedNameCampuses) {
    if (std::ranges::find(campuses.Sisters, out.Known) == campuses.Sisters.end()) continue;
    const InstitutionNameForms* flagship = flagshipForms(*campuses.Flagship);
    if (flagship && std::ranges::find(out.Flagships, flagship) == out.Flagships.end()) {
      out.Flagships.push_back(flagship);
    }
  }
}

void fillListFacts(InstitutionNameForms& out, bool withFlagships) {
  const ListFacts& facts = listFacts();
  if (out.Known) {
    out.State = out.Known->State;
    addUnitNames(out, facts);
    if (withFlagships) addFlagships(out, facts);
  }
  if (out.SeparateOf) {
    out.State = out.SeparateOf->State;
  } else {
    addSisterCities(out, facts);
  }
  addSharedNames(out, facts);
  addNamesakeCities(out, facts);
  addLongerNames(out, facts);
}

InstitutionNameForms namedForms(std::string_view name, bool withFlagships) {
  InstitutionNameForms out = institutionNameSpellings(name);
  if (!out.Own.empty()) fillListFacts(out, withFlagships);
  return out;
}

// How each flagship whose shared name has campuses reads its name, worked
// out once; its own flagships are none.
const InstitutionNameForms* flagshipForms(const KnownInstitution& flagship) {
  static const std::vector<std::optional<InstitutionNameForms>> forms = [] {
    std::vector<std::optional<InstitutionNameForms>> out(knownInstitutions().size());
    for (const SharedNameCampuses& campuses : listFacts().sharedNameCampuses) {
      auto& forms = out[listIndex(*campuses.Flagship)];
      if (forms) continue;
      std::string name;
      for (const std::string& word : campuses.Flagship->Names.front()) name += word + " ";
      forms = namedForms(name, false);
      if (forms->Known != campuses.Flagship) forms.reset();
    }
    return out;
  }();
  const auto& found = forms[listIndex(flagship)];
  return found ? &*found : nullptr;
}

// The campuses of the longest shared name that begins the words: each
// length of them is looked up by the word it ends with.
const SharedNameCampuses* sharedNameBeginning(WordSpan words) {
  const auto& byLastWord = listFacts().sharedNameCampusesByLastWord;
  for (std::size_t length = words.size(); length > 0; --length) {
    const auto same = byLastWord.find(words[length - 1]);
    if (same == byLastWord.end()) continue;
    for (const SharedNameCampuses* campuses : same->second) {
      if (std::ranges::equal(campuses->Name, words.first(length))) return campuses;
    }
  }
  return nullptr;
}

bool containsWords(const std::vector<NameWords>& list, WordSpan words) {
  return std::ranges::any_of(list,
                             [&](const NameWords& w) { return std::ranges::equal(w, words); });
}

// Whether the city is one of the list's: the list's cities begin with
// "Saint" where an address may write "St." ("St. Paul").
bool containsCity(const std::vector<NameWords>& cities, WordSpan city) {
  if (containsWords(cities, city)) return true;
  if (city.size() < 2 || city.front() != "st") return false;
  return std::ranges::any_of(cities, [&](const NameWords& c) {
    return c.size() == city.size() && c.front() == "saint" &&
           std::ranges::equal(c | std::views::drop(1), city | std::views::drop(1));
  });
}

}  // namespace

std::size_t InstitutionNameForms::formAt(std::span<const std::string> words,
                                         std::size_t below) const {
  for (const NameWords& form : Forms) {
    if (form.size() < below && wordsBeginWith(words, form)) return form.size();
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
  constexpr std::size_t kDonorWords = 3;
  if (Stem.empty() || words.empty() || words.front() != Stem.front()) return 0;
  if (!wordsBeginWith(words, Stem)) return 0;
  const WordSpan rest = words.subspan(Stem.size());
  const WordSpan first = rest.first(std::min(rest.size(), kDonorWords + 1));
  const bool school = std::ranges::find(first, "school") != first.end();
  return school && !namesAnotherInstitution(rest) ? Stem.size() : 0;
}

const NameWords* InstitutionNameForms::longerNameAt(std::span<const std::string> words,
                                                    std::size_t begin, std::size_t named) const {
  auto found = std::ranges::find_if(LongerNames, [&](const LongerListedName& other) {
    if (other.formSize > named || begin < other.formAt) return false;
    const WordSpan from = words.subspan(begin - other.formAt);
    // From the last word: the longer names of a form begin alike.
    return from.size() >= other.words->size() &&
           std::equal(other.words->rbegin(), other.words->rend(),
                      std::make_reverse_iterator(from.begin() + other.words->size()));
  });
  return found == LongerNames.end() ? nullptr : found->words;
}

bool InstitutionNameForms::isOwnCity(std::span<const std::string> city) const {
  if (city.empty()) return false;
  if (Known && !Known->Cities.empty()) return containsCity(Known->Cities, city);
  if (SeparateOf && !SeparateOf->Cities.empty()) return containsCity(SeparateOf->Cities, city);
  if (!CampusPlace.empty()) return std::ranges::equal(city, CampusPlace);
  // Without listed cities, a place its name holds: "Amherst College",
  // Amherst, "Saint Louis University", St. Louis; never words every name may
  // hold alone nor a state ("Gulf State").
  const bool place = !std::ranges::all_of(city, isCommonNameWord) && usStateCode(city).empty();
  return place && !std::ranges::search(Own, city).empty();
}

bool InstitutionNameForms::isSharedName(std::span<const std::string> form) const {
  return containsWords(SharedNames, form);
}

bool InstitutionNameForms::isUnitName(std::span<const std::string> form) const {
  return containsWords(UnitNames, form);
}

bool InstitutionNameForms::isSisterCity(std::span<const std::string> city) const {
  return containsCity(SisterCities, city);
}

bool InstitutionNameForms::isNamesakeCity(std::span<const std::string> city) const {
  return containsCity(NamesakeCities, city);
}

const KnownInstitution* SharedNameCampuses::campusOf(HealthSchools schools,
                                                     std::span<const std::string> town) const {
  // A campus whose schools the list does not give holds none of them; in a
  // town whose line gives some, it holds those.
  auto holds = [&](const KnownInstitution* campus) {
    return campus->Schools && (*campus->Schools & schools) == schools;
  };
  auto inTown = [&](const KnownInstitution* campus) {
    return !town.empty() && containsCity(campus->Cities, town);
  };
  auto holdsInTown = [&](const KnownInstitution* campus) {
    return inTown(campus) && (campus->schoolsIn(town) & schools) == schools;
  };
  if (schools == 0 || (holds(Flagship) && (town.empty() || holdsInTown(Flagship)))) {
    return Flagship;
  }
  // The sisters holding them, and those holding them in the town: how many,
  // and the last of each.
  std::size_t holders = 0, holdersInTown = 0;
  const KnownInstitution *holder = nullptr, *holderInTown = nullptr;
  for (const KnownInstitution* sister : Sisters) {
    if (!holds(sister)) continue;
    ++holders;
    holder = sister;
    if (holdsInTown(sister)) {
      ++holdersInTown;
      holderInTown = sister;
    }
  }
  if (holdersInTown == 1) return holderInTown;
  const bool flagshipsTown = !holds(Flagship) && inTown(Flagship);
  return flagshipsTown && holders == 1 ? holder : nullptr;
}

// An unlisted name that ends with its campus's place after its kind
// ("Southern Illinois University Carbondale"): the words before the place
// name its system, which the award service gives with the campus's city.
// Where the place begins; 0 when the name ends otherwise ("Harvard
// University Medical School" ends with a unit).
std::size_t unlistedCampusAt(const NameWords& own) {
  constexpr std::size_t kPlaceWords = 3;
  const auto kind = std::ranges::find_if(own.rbegin(), own.rend(), namesInstitutionKind);
  if (kind == own.rend() || kind == own.rbegin()) return 0;
  const auto at = static_cast<std::size_t>(own.rend() - kind);
  const WordSpan place = WordSpan(own).subspan(at);
  const bool named = place.size() <= kPlaceWords && std::ranges::none_of(place, isCommonNameWord) &&
                     std::ranges::none_of(place, isUnitWord) && usStateCode(place).empty();
  return named ? at : 0;
}

// A name that ends with "Tech" and says no kind ("Virginia Tech") also
// names its "Tech University", where "Tech" reads "Technological".
void addTechUniversityForm(std::vector<NameWords>& forms, const NameWords& name) {
  if (name.back() != "technology" || std::ranges::any_of(name, namesInstitutionKind)) return;
  NameWords university = name;
  university.back() = "technological";
  university.emplace_back("university");
  addForm(forms, std::move(university));
}

namespace {

// A hospital or health system typed by one of a listed university's
// "separate:" names is named by those names alone, never the university's.
bool addSeparateForms(InstitutionNameForms& out) {
  out.SeparateOf = separateInstitutionOf(out.Own);
  if (!out.SeparateOf) return false;
  for (const NameWords& name : out.SeparateOf->Separate) addForm(out.Forms, name);
  std::ranges::stable_sort(out.Forms, std::greater{}, &NameWords::size);
  return true;
}

}  // namespace

// A name typed without its kind ("Clemson", "Texas A&M", "NC State") also
// stands for the university of that name.
InstitutionNameForms institutionNameSpellings(std::string_view name) {
  InstitutionNameForms out;
  out.Own = institutionNameWords(name);
  if (out.Own.empty()) return out;
  addForm(out.Forms, out.Own);
  if (addSeparateForms(out)) return out;
  NameWords full = out.Own;
  if (!hasKindWord(full)) {
    full.emplace_back("university");
    addForm(out.Forms, full);
  }
  addTechUniversityForm(out.Forms, out.Own);
  if (full.size() >= 2 && full.back() == "university" && !isCommonNameWord(full.front())) {
    out.Stem.assign(full.begin(), full.end() - 1);
  }
  auto [known, prefix] = listedNameAt(out.Own);
  if (auto [fullKnown, fullPrefix] = listedNameAt(full); fullKnown && fullPrefix == full.size()) {
    known = fullKnown;  // listed with its kind: "Clemson University"
    prefix = out.Own.size();
  }
  if (known && prefix == out.Own.size()) {
    out.Known = known;
    std::ranges::copy_if(known->Systems, std::back_inserter(out.SystemForms),
                         [](const NameWords& system) { return !namesSystemOffice(system); });
    for (const NameWords& alias : known->Names) {
      addForm(out.Forms, alias);
      if (!hasKindWord(alias)) {
        NameWords university = alias;
        university.emplace_back("university");
        addForm(out.Forms, std::move(university));
      }
      addTechUniversityForm(out.Forms, alias);
    }
  } else if (known) {
    const NameWords campus(out.Own.begin() + static_cast<std::ptrdiff_t>(prefix), out.Own.end());
    for (const NameWords* shortest : shortestNames(*known)) {
      NameWords form = *shortest;
      form.insert(form.end(), campus.begin(), campus.end());
      addForm(out.Forms, std::move(form));
    }
  }
  if (const std::size_t campus = out.Known ? 0 : unlistedCampusAt(out.Own); campus > 0) {
    const auto at = out.Own.begin() + static_cast<std::ptrdiff_t>(campus);
    out.SystemForms.emplace_back(out.Own.begin(), at);
    out.CampusPlace.assign(at, out.Own.end());
  }
  std::ranges::stable_sort(out.Forms, std::greater{}, &NameWords::size);
  return out;
}

const SharedNameCampuses* sharedNameCampusesAt(std::span<const std::string> found,
                                               std::span<const std::string>& town) {
  const SharedNameCampuses* best = sharedNameBeginning(found);
  if (!best) return nullptr;
  town = found.subspan(best->Name.size());
  auto ownTown = [&](const KnownInstitution* campus) { return containsCity(campus->Cities, town); };
  const bool named =
      town.empty() || ownTown(best->Flagship) || std::ranges::any_of(best->Sisters, ownTown);
  return named ? best : nullptr;
}

bool isSystemsPlainName(std::span<const std::string> words) {
  return containsWords(listFacts().plainSystemNames, words);
}

bool beginsWithSharedName(std::span<const std::string> words) {
  const ListFacts& facts = listFacts();
  return std::ranges::any_of(facts.sharedNames, [&](const std::vector<NameWords>& names) {
    return std::ranges::any_of(names,
                               [&](const NameWords& name) { return wordsBeginWith(words, name); });
  });
}

InstitutionNameForms institutionNameForms(std::string_view name) { return namedForms(name, true); }

}  // namespace orvanta
