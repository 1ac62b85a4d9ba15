// The fixed word tables of the text model. Matching fingerprints and stored
// scores depend on these exact words: changing one is a model change.

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "matching/text_model.hpp"

namespace orvanta {

namespace {

using namespace std::string_view_literals;

// Tokens are compared after trimming and lower-casing but before stemming, so each inflected form
// needs its own entry: "project" and "projects" are both listed. Dropped words are gone before
// bigrams are built, so "energy and water" yields the bigram "energy_water".
constexpr std::array kStopWords = {
    "the"sv,         "and"sv,          "for"sv,          "with"sv,          "from"sv,
    "that"sv,        "this"sv,         "are"sv,          "into"sv,          "their"sv,
    "will"sv,        "funding"sv,      "program"sv,      "proposal"sv,      "proposals"sv,
    "research"sv,    "university"sv,   "national"sv,     "science"sv,       "engineering"sv,
    "opportunity"sv, "project"sv,      "projects"sv,     "support"sv,       "using"sv,
    "through"sv,     "applications"sv, "application"sv,  "development"sv,   "systems"sv,
    "award"sv,       "awards"sv,       "investigator"sv, "investigators"sv, "shall"sv,
    "may"sv,         "including"sv,    "provide"sv,      "seeks"sv,         "seeking"sv,
    "activities"sv,
};
// The array takes its size from its initialisers, so this check is what catches a word added or
// lost by accident. It does not notice one word replaced by another.
static_assert(kStopWords.size() == 41);
// Works out to 13, the length of "investigators"; it sizes the lookup groups in isStopWord and
// bounds the index into them.
constexpr size_t kLongestStopWord =
    std::ranges::max(kStopWords, {}, &std::string_view::size).size();

// Entries here and in the lists below must be non-empty, because keywordIndex files each under its
// first byte, and lower case, because hitDomains compares them with lowered text. One phrase can
// hit several domains: "machine learning" also contains "learning" from kEducation.
constexpr std::array kAiMl = {
    "artificial intelligence"sv,
    "machine learning"sv,
    "deep learning"sv,
    "neural network"sv,
    "generative ai"sv,
    "foundation model"sv,
    "computer vision"sv,
    "natural language processing"sv,
    "data mining"sv,
    "representation learning"sv,
    "reinforcement learning"sv,
};
// The bare "security" already matches inside "cybersecurity" and "network security", so removing
// one of those longer entries alone would not change which texts hit.
constexpr std::array kCybersecurity = {
    "cybersecurity"sv,
    "cyber security"sv,
    "digital forensics"sv,
    "network security"sv,
    "malware"sv,
    "phishing"sv,
    "privacy"sv,
    "adversarial"sv,
    "security"sv,
    "cybercrime"sv,
    "threat intelligence"sv,
    "vulnerability"sv,
};
constexpr std::array kQuantum = {
    "quantum computing"sv, "quantum information"sv, "quantum communication"sv,
    "quantum algorithm"sv, "post-quantum"sv,        "qubit"sv,
};
constexpr std::array kComputingSystems = {
    "high performance computing"sv,
    "hpc"sv,
    "distributed systems"sv,
    "cloud computing"sv,
    "operating systems"sv,
    "runtime"sv,
    "compiler"sv,
    "parallel computing"sv,
    "edge computing"sv,
    "internet of things"sv,
    "iot"sv,
};
// Both spellings are listed because matching is byte for byte: a hyphen and a space are different.
constexpr std::array kHumanCentered = {
    "human computer interaction"sv,
    "human-computer interaction"sv,
    "hci"sv,
    "visualization"sv,
    "social computing"sv,
    "usable security"sv,
    "digital civics"sv,
    "mixed reality"sv,
    "virtual reality"sv,
    "augmented reality"sv,
};
constexpr std::array kSoftwareRobotics = {
    "software engineering"sv, "program analysis"sv,         "robotics"sv,      "autonomous"sv,
    "software systems"sv,     "requirements engineering"sv, "code analysis"sv,
};
constexpr std::array kDataAlgorithms = {
    "algorithms"sv,      "data structures"sv,      "database"sv,
    "data management"sv, "optimization"sv,         "analytics"sv,
    "bioinformatics"sv,  "scientific computing"sv, "computational"sv,
};
constexpr std::array kEnergy = {
    "energy"sv,    "petroleum"sv,  "oil"sv,       "gas"sv,     "carbon"sv,
    "ccus"sv,      "geothermal"sv, "hydrogen"sv,  "battery"sv, "grid"sv,
    "reservoir"sv, "subsurface"sv, "transport"sv,
};
constexpr std::array kMaterials = {
    "materials"sv,        "manufacturing"sv,  "additive manufacturing"sv,
    "catalysis"sv,        "polymer"sv,        "semiconductor"sv,
    "microelectronics"sv, "nanotechnology"sv, "metallurgy"sv,
};
constexpr std::array kCivil = {
    "civil"sv,      "infrastructure"sv, "transportation"sv, "water resources"sv, "coastal"sv,
    "structural"sv, "geotechnical"sv,   "construction"sv,   "resilience"sv,      "hazard"sv,
};
constexpr std::array kBioHealth = {
    "biomedical"sv,    "bioengineering"sv, "health"sv,      "medical"sv,
    "cancer"sv,        "biological"sv,     "agriculture"sv, "biosensor"sv,
    "biotechnology"sv, "genomics"sv,       "drug"sv,
};
// A text with "water resources" hits this domain through "water" as well as the civil one.
constexpr std::array kEnvironment = {
    "environment"sv, "climate"sv, "sustainability"sv, "water"sv,
    "pollution"sv,   "ecology"sv, "environmental"sv,
};
constexpr std::array kEducation = {
    "education"sv,
    "workforce"sv,
    "training"sv,
    "stem education"sv,
    "learning"sv,
    "curriculum"sv,
    "broadening participation"sv,
    "student"sv,
};

// Kept in ascending byte order of the names, so hits come out sorted.
constexpr std::array<ResearchDomain, 13> kDomains = {{
    {"AI / Machine Learning", kAiMl},
    {"Bio / Health", kBioHealth},
    {"Civil / Infrastructure", kCivil},
    {"Computing Systems", kComputingSystems},
    {"Cybersecurity", kCybersecurity},
    {"Data / Algorithms", kDataAlgorithms},
    {"Education / Workforce", kEducation},
    {"Energy", kEnergy},
    {"Environment", kEnvironment},
    {"Human-Centered Computing", kHumanCentered},
    {"Materials / Manufacturing", kMaterials},
    {"Quantum", kQuantum},
    {"Software / Robotics", kSoftwareRobotics},
}};

// domainHits emits names in table order without sorting, so a misplaced row would break its
// promised order. A row deleted without lowering the 13 also fails here, since it leaves an empty
// name at the end.
static_assert(std::ranges::is_sorted(kDomains, {}, &ResearchDomain::name));

}  // namespace

bool isStopWord(std::string_view token) {
  // Grouped by length: a token meets only the few words of its own length,
  // which is cheaper than hashing every token.
  static const auto byLength = [] {
    // One extra slot lets a length serve directly as the index: 0 to 13 gives 14 groups.
    std::array<std::vector<std::string_view>, kLongestStopWord + 1> groups;
    // The stored views point at string literals, so they stay valid for the whole run.
    for (std::string_view word : kStopWords) groups[word.size()].push_back(word);
    return groups;
  }();
  // Must come before the lookup, as array indexing is unchecked: "infrastructure" has 14 bytes and
  // would read past the last group.
  if (token.size() > kLongestStopWord) return false;
  // "genomics" is compared with the four 8-byte words, such as "research", and is kept; a length
  // with no words finds nothing.
  return std::ranges::find(byLength[token.size()], token) != byLength[token.size()].end();
}

// The span views a constant static table, so it never dangles, and a domain index saved from one
// call fits the next.
std::span<const ResearchDomain> domainLexicon() { return kDomains; }

}  // namespace orvanta
