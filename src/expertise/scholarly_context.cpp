#include "expertise/scholarly_context.hpp"

#include <algorithm>
#include <cmath>

#include "core/defaults.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "expertise/institution_label.hpp"
#include "expertise/openalex_client.hpp"
#include "roster/home_institution.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kHomeCollegeID = "qru-eng";

// Ids must match exactly, so callers trim first where blanks may occur. The pointer refers into
// the list and lasts only as long as the list stays unchanged.
template <class T>
const T* findByID(const List<T>& items, std::string_view id) {
  auto it = std::find_if(items.begin(), items.end(), [&](const T& x) { return x.ID == id; });
  return it == items.end() ? nullptr : &*it;
}

bool isStopToken(std::string_view token) {
  static constexpr std::string_view kStop[] = {"the", "of", "and", "at", "in", "for", "a", "an"};
  return std::find(std::begin(kStop), std::end(kStop), token) != std::end(kStop);
}

bool equalFold(std::string_view a, std::string_view b) {
  return toLowerUnicode(a) == toLowerUnicode(b);
}

// The dot before the parent is required: "cs.example.edu" lies under "example.edu", but
// "myexample.edu" does not. The length test comes first and keeps the index from running below
// zero.
bool hasSubdomain(const std::string& host, const std::string& parent) {
  return host.size() > parent.size() + 1 && host.ends_with(parent) &&
         host[host.size() - parent.size() - 1] == '.';
}

// An exact label gives 120 and a partial one at most 70, so word overlap alone never equals an
// exact match. A similarity of 0.75 gives 52.5, cut to 52.
int nameScore(const std::string& want, const std::string& got) {
  if (want.empty()) return 0;
  if (want == got) return 120;
  return static_cast<int>(std::trunc(70 * tokenSimilarity(want, got)));
}

bool alternativeNamed(const oaInstitution& x, const std::string& want) {
  // Without this, a context with no name would match an alternative whose label is also empty.
  if (want.empty()) return false;
  return std::any_of(
      x.DisplayNameAlternatives.begin(), x.DisplayNameAlternatives.end(),
      [&](const std::string& alt) { return normalizeInstitutionLabel(alt) == want; });
}

int sisterCampusPenalty(const oaInstitution& x) {
  std::string lower = toLowerUnicode(x.DisplayName);
  int penalty = 0;
  for (std::string_view marker : home::kSisterCampusMarkers) {
    // Penalties add up, so a name with two markers loses 200. The markers are searched as they
    // stand in a lower-cased name and therefore have to be lower case.
    if (lower.find(marker) != std::string::npos) penalty += 100;
  }
  return penalty;
}

template <class Test>
bool anyInstitutionOf(const oaAuthor& author, Test test) {
  for (const auto& inst : author.LastKnownInstitutions) {
    if (test(inst)) return true;
  }
  for (const auto& aff : author.Affiliations) {
    if (test(aff.Institution)) return true;
  }
  return false;
}

}  // namespace

scholarlyInstitutionContext facultyScholarlyContext(const State& state, const Faculty& person) {
  scholarlyInstitutionContext ctx;
  std::string collegeID = trimSpace(person.CollegeID);
  if (const College* college = findByID(state.Colleges, collegeID)) {
    ctx.CollegeName = trimSpace(college->Name);
    ctx.OrvantaInstitutionID = trimSpace(college->InstitutionID);
    if (const Institution* inst = findByID(state.Institutions, college->InstitutionID)) {
      ctx.Name = trimSpace(inst->Name);
      ctx.RootURL = trimSpace(inst->RootURL);
      ctx.Manual = inst->Manual;
    }
  }
  if (const Department* dept = findByID(state.Departments, person.DepartmentID)) {
    ctx.DepartmentName = trimSpace(dept->Name);
  }
  // Applies when the college, its institution record or that record's name is missing. Setting the
  // id here, before the loop below, also keeps the home institution out of its own list of others.
  if (ctx.Name.empty() &&
      (ctx.OrvantaInstitutionID == kHomeInstitutionID || collegeID == kHomeCollegeID)) {
    ctx.OrvantaInstitutionID = kHomeInstitutionID;
    ctx.Name = std::string(home::kUniversityName);
    ctx.RootURL = builtInInstitution().RootURL;
  }
  for (const Institution& other : state.Institutions) {
    // If no institution was found, the id is empty and every institution with a non-blank id is
    // listed as another one.
    if (trimSpace(other.ID) != ctx.OrvantaInstitutionID) {
      ctx.OtherInstitutionNames.push_back(other.Name);
    }
  }
  return ctx;
}

bool isQRUMainContext(const scholarlyInstitutionContext& context) {
  return context.OrvantaInstitutionID == kHomeInstitutionID ||
         normalizeInstitutionLabel(context.Name) ==
             normalizeInstitutionLabel(home::kUniversityName);
}

std::string scholarlyContextLabel(const scholarlyInstitutionContext& context) {
  std::string label;
  for (const std::string* part : {&context.Name, &context.CollegeName, &context.DepartmentName}) {
    std::string trimmed = trimSpace(*part);
    if (trimmed.empty()) continue;
    if (!label.empty()) label += " · ";
    label += trimmed;
  }
  return label;
}

std::set<std::string> institutionTokens(std::string_view name) {
  // A set, so a word repeated in a name counts once in the similarity.
  std::set<std::string> tokens;
  for (std::string& token : institutionLabelWords(name)) {
    if (token.size() > 1 && !isStopToken(token)) tokens.insert(std::move(token));
  }
  return tokens;
}

double tokenSimilarity(std::string_view a, std::string_view b) {
  std::set<std::string> ta = institutionTokens(a);
  std::set<std::string> tb = institutionTokens(b);
  if (ta.empty() || tb.empty()) return 0;
  std::size_t shared =
      std::count_if(ta.begin(), ta.end(), [&](const std::string& t) { return tb.contains(t); });
  // Shared tokens over the size of the union: three tokens against two, both shared, give 2 / (3 +
  // 2 - 2), about 0.67. The check for empty sets above keeps the divisor above zero.
  return static_cast<double>(shared) / static_cast<double>(ta.size() + tb.size() - shared);
}

std::string normalizedHost(std::string_view url) {
  auto parsed = parseURL(trimSpace(url));
  if (!parsed || parsed->scheme.empty()) return {};
  std::string host = toLowerUnicode(trimSpace(parsed->host));
  if (host.starts_with("www.")) host.erase(0, 4);
  return host;
}

bool sameHostFamily(std::string_view a, std::string_view b) {
  std::string ha = normalizedHost(a);
  std::string hb = normalizedHost(b);
  // Two addresses without a usable host would otherwise compare equal and count as the same site.
  if (ha.empty() || hb.empty()) return false;
  // Tested both ways, since either address may be the more specific one. Two different subdomains
  // of one parent do not match each other.
  return ha == hb || hasSubdomain(ha, hb) || hasSubdomain(hb, ha);
}

// Adds up independent signs, with name and host far outweighing country and type. An exact name on
// the same host, in the US and of type education, scores 120 + 55 + 4 + 4 = 183; for the home main
// campus, one sister campus marker in the name brings that down to 83. A matching alternative name
// adds its 110 on top of the display name's score, even when that is already exact.
int institutionCandidateScore(const scholarlyInstitutionContext& context, const oaInstitution& x) {
  std::string want = normalizeInstitutionLabel(context.Name);
  int score = nameScore(want, normalizeInstitutionLabel(x.DisplayName));
  if (alternativeNamed(x, want)) score += 110;
  if (sameHostFamily(context.RootURL, x.HomepageURL)) score += 55;
  if (equalFold(x.CountryCode, "US")) score += 4;
  if (equalFold(x.Type, "education")) score += 4;
  if (isQRUMainContext(context)) score -= sisterCampusPenalty(x);
  return score;
}

bool isQRUFamilyInstitution(const oaInstitution& x) {
  std::string name = toLowerUnicode(trimSpace(x.DisplayName));
  if (name.empty()) return false;
  // Exclusions are checked first because an excluded institution's name may also contain the
  // university's name, which would pass the test below.
  for (std::string_view fragment : home::kFamilyExcludedFragments) {
    if (name.find(fragment) != std::string::npos) return false;
  }
  std::string university = toLowerUnicode(home::kUniversityName);
  return name.find(university) != std::string::npos ||
         name.find(home::kAgCenterShortName) != std::string::npos ||
         name.find(home::kAgCenterFullName) != std::string::npos;
}

bool authorAtQRUFamily(const oaAuthor& author) {
  return anyInstitutionOf(author, isQRUFamilyInstitution);
}

bool institutionMatchesOpenAlexTarget(const oaInstitution& x, const oaInstitution& target) {
  std::string want = oaID(target.ID);
  // Skipped for a target without an id, as an empty id would equal any other empty one. A target
  // whose id does not match still gets the ROR comparison below.
  if (!want.empty()) {
    if (oaID(x.ID) == want) return true;
    for (const auto& parent : x.Lineage) {
      if (oaID(parent) == want) return true;
    }
  }
  std::string a = trimSpace(x.ROR);
  std::string b = trimSpace(target.ROR);
  return !a.empty() && !b.empty() && equalFold(a, b);
}

bool institutionMatchesScholarlyContext(const oaInstitution& x,
                                        const scholarlyInstitutionContext& context) {
  // While the context is unresolved its OpenAlex id is empty, and only the name and site tests
  // decide.
  if (!context.OpenAlex.ID.empty() && institutionMatchesOpenAlexTarget(x, context.OpenAlex)) {
    return true;
  }
  std::string want = normalizeInstitutionLabel(context.Name);
  if (!want.empty() && want == normalizeInstitutionLabel(x.DisplayName)) return true;
  if (alternativeNamed(x, want)) return true;
  return !trimSpace(context.RootURL).empty() && !trimSpace(x.HomepageURL).empty() &&
         sameHostFamily(context.RootURL, x.HomepageURL);
}

bool authorAtScholarlyInstitution(const oaAuthor& author,
                                  const scholarlyInstitutionContext& context) {
  return anyInstitutionOf(author, [&](const oaInstitution& x) {
    return institutionMatchesScholarlyContext(x, context);
  });
}

}  // namespace orvanta
