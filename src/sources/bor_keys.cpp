// Programme keys: one name per Board programme, however a page words its
// title, so that a live section and a built-in call of one programme meet.

#include <functional>
#include <initializer_list>

#include "core/ids.hpp"
#include "core/text.hpp"
#include "sources/bor_sources.hpp"

namespace orvanta {
namespace {

// Decides where an acronym may start or end in borHasAcronym. Only ASCII letters, digits and
// underscore count, so a hyphen, a bracket or a byte of a multi-byte dash separates words, while
// an underscore joins them.
bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// n and the original text, as the rules read them.
struct KeyInput {
  // A view of the caller's text, so a KeyInput must not outlive it; borProgramKey builds one per
  // call and drops it on return.
  std::string_view text;
  std::string n;

  bool has(std::string_view part) const { return n.find(part) != std::string::npos; }
  bool hasAny(std::initializer_list<std::string_view> parts) const {
    for (auto p : parts) {
      if (has(p)) return true;
    }
    return false;
  }
  bool word(std::string_view acronym) const { return borHasAcronym(text, acronym); }
};

// When holds is true, key becomes the programme's name. The seed-fund key is a prefix that
// borProgramKey completes.
struct KeyRule {
  std::string_view key;
  std::function<bool(const KeyInput&)> holds;
};

// Tried in order; the first that holds names the programme. Order matters:
// "Links with Industry" pages also mention core facilities and SURE.
const std::vector<KeyRule>& keyRules() {
  // Parts tested with has are lower-case words run together, because they are matched against
  // norm's output. Many are stems, so endings may vary: "Endowed Professorships" holds the part
  // "endowedprofessorship". The table is built on the first call and then shared read-only.
  static const std::vector<KeyRule> rules = {
      {"borsf-rcs", [](const KeyInput& k) { return k.has("researchcompetitiveness"); }},
      {"borsf-itrs",
       [](const KeyInput& k) {
         return k.hasAny({"industrialtiesresearch", "proofofconceptprototyp"});
       }},
      {"borsf-enhancement", [](const KeyInput& k) { return k.has("departmentalenhancement"); }},
      {"borsf-sreb", [](const KeyInput& k) { return k.has("sreb") && k.has("doctoral"); }},
      {"borsf-atbas",
       [](const KeyInput& k) {
         return k.hasAny({"awardstobelvarniaartistsandscholars", "atbas"});
       }},
      {"borsf-chairs", [](const KeyInput& k) { return k.has("endowedchairs"); }},
      {"borsf-professorships", [](const KeyInput& k) { return k.has("endowedprofessorship"); }},
      {"borsf-grad-scholarships",
       [](const KeyInput& k) { return k.has("endowedsuperiorgraduatestudentscholar"); }},
      {"borsf-workforce-scholarships",
       [](const KeyInput& k) { return k.has("endowedtwoyearstudentworkforce"); }},
      {"bvnext-link",
       [](const KeyInput& k) {
         // The phrase alone is not enough: the text must also name labs or research centers, or
         // end in "link". "Links with Industry, Research Centers and National Laboratories (LINK)"
         // passes through "researchcenter".
         return k.has("linkswithindustry") &&
                (k.hasAny({"nationallab", "researchcenter"}) || k.n.ends_with("link"));
       }},
      {"bvnext-cuf", [](const KeyInput& k) { return k.has("coreuserfacilit") || k.word("CUF"); }},
      {"bvnext-ignite",
       [](const KeyInput& k) {
         return k.has("initiatinggrowththroughnetworks") || k.word("IGNITE");
       }},
      {"bvnext-grass",
       [](const KeyInput& k) { return k.has("graduatestudentsupplement") || k.word("GRASS"); }},
      {"bvnext-pace",
       [](const KeyInput& k) {
         return k.has("pathwaysforadvancementincommunitycollege") || k.word("PACE");
       }},
      {"bvepscor-sure",
       [](const KeyInput& k) {
         return k.hasAny({"supervisedundergraduateresearchexperience",
                          "supervisedresearchexperiencesforundergraduates"}) ||
                k.word("SURE");
       }},
      {"bvmda-seed-", [](const KeyInput& k) { return k.has("bvmda") && k.has("seedfund"); }},
      {"nasa-epscor-rap",
       [](const KeyInput& k) { return k.has("researchawardsprogram") && k.has("nasa"); }},
      {"nasa-epscor-basic",
       [](const KeyInput& k) { return k.has("nasaepscor") && k.has("basicresearch"); }},
      {"nasa-epscor-r3",
       [](const KeyInput& k) {
         return k.hasAny({"rapidresponseresearch", "nasaepscorr3"});
       }},
  };
  return rules;
}

}  // namespace

// Finds the acronym as a whole word, ignoring ASCII case. For SURE, "assure" fails because a
// letter precedes the match, while "(SURE)" passes. An empty acronym matches nothing.
bool borHasAcronym(std::string_view text, std::string_view acronym) {
  if (acronym.empty()) return false;
  std::string hay = asciiLower(text);
  std::string needle = asciiLower(acronym);
  // A hit inside a longer word does not end the search. It resumes one byte later, so a whole-word
  // use further on is still found.
  for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) {
    std::size_t end = at + needle.size();
    bool startsWord = at == 0 || !isWordByte(hay[at - 1]);
    bool endsWord = end == hay.size() || !isWordByte(hay[end]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

// Returns the key of the first rule that holds, or an empty string for an unknown programme.
// Callers test for that empty string, so a rule must not carry an empty key.
std::string borProgramKey(std::string_view text) {
  KeyInput input{text, norm(text)};
  for (const auto& rule : keyRules()) {
    if (!rule.holds(input)) continue;
    // Each seed-fund call of the alliance is its own programme.
    if (rule.key == "bvmda-seed-") return std::string(rule.key) + stableID({input.n});
    return std::string(rule.key);
  }
  return {};
}

// The "title-" prefix keeps titles outside the rules apart from the fixed keys. Two such titles
// share a key only when norm makes them equal.
std::string borProgramKeyOrTitle(std::string_view title) {
  std::string key = borProgramKey(title);
  return key.empty() ? "title-" + norm(title) : key;
}

}  // namespace orvanta
