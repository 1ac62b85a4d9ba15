#pragma once

// Research-like texts for the benchmarks: words drawn with a Zipf law (exponent
// 1) from a few real research words followed by made-up ones, with a concept
// phrase now and then.

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace bench_support {

inline const std::vector<std::string> kResearchWords = {
    "adaptive",    "analysis",   "algorithm",   "battery",     "bridge",      "carbon",
    "catalyst",    "climate",    "coastal",     "computing",   "concrete",    "control",
    "corrosion",   "data",       "design",      "detection",   "distributed", "dynamics",
    "efficient",   "energy",     "estimation",  "failure",     "fatigue",     "flow",
    "fluid",       "framework",  "graph",       "grid",        "hazard",      "heat",
    "hydrogen",    "imaging",    "inference",   "interface",   "kinetics",    "laser",
    "learning",    "materials",  "measurement", "mechanics",   "membrane",    "model",
    "monitoring",  "network",    "neural",      "nonlinear",   "numerical",   "optical",
    "optimal",     "polymer",    "porous",      "power",       "prediction",  "privacy",
    "probability", "process",    "quantum",     "reactor",     "reliability", "reservoir",
    "resilience",  "robot",      "robust",      "scalable",    "security",    "sensor",
    "signal",      "simulation", "soil",        "spectral",    "stability",   "statistical",
    "storage",     "structural", "surface",     "sustainable", "system",      "thermal",
    "transport",   "turbulence", "uncertainty", "urban",       "vehicle",     "vibration",
    "water",       "wave",       "wireless",    "workflow"};
inline const std::vector<std::string> kPhrases = {
    "machine learning",       "high-performance computing",
    "digital twin",           "power systems",
    "coastal resilience",     "quantum computing",
    "additive manufacturing", "cyber security",
    "computer vision",        "water quality",
    "signal processing",      "supply chain"};

class TextGenerator {
 public:
  explicit TextGenerator(std::size_t madeUpWords, unsigned seed = 11) : rng_(seed) {
    const std::vector<std::string> syllables = {"ab",  "cor", "den", "ek",  "fal", "gor", "hin",
                                                "ir",  "jul", "kas", "lem", "mor", "nal", "op",
                                                "pra", "qui", "ros", "sta", "tiv", "ul"};
    words_ = kResearchWords;
    for (int i = 0; words_.size() < kResearchWords.size() + madeUpWords; ++i) {
      std::string w;
      for (int n = i, k = 0; k < 4; ++k, n /= 20) w += syllables[n % 20];
      words_.push_back(w);
    }
    // Zipf with exponent 1 over the ranks.
    double total = 0;
    for (std::size_t r = 1; r <= words_.size(); ++r) cumulative_.push_back(total += 1.0 / r);
  }

  std::string text(int words) {
    std::string out;
    std::uniform_real_distribution<double> u(0, cumulative_.back());
    for (int i = 0; i < words; ++i) {
      if (i % 40 == 17) {
        out += kPhrases[rng_() % kPhrases.size()] + " ";
        continue;
      }
      auto at = std::lower_bound(cumulative_.begin(), cumulative_.end(), u(rng_));
      out += words_[static_cast<std::size_t>(at - cumulative_.begin())] + " ";
    }
    return out;
  }

  // A text of one field: half its words from the field's own share of the
  // vocabulary (fieldWords made-up words per field), half from the made-up
  // words of the whole vocabulary by Zipf's law, and for the first fields
  // their own concept phrase now and then. Texts of one field are alike;
  // texts of different fields share only common words.
  std::string fieldText(int words, std::size_t field, std::size_t fieldWords = 300) {
    std::string out;
    const std::size_t firstMadeUp = kResearchWords.size();
    std::uniform_real_distribution<double> u(cumulative_[firstMadeUp - 1], cumulative_.back());
    for (int i = 0; i < words; ++i) {
      if (i % 40 == 17 && field < kPhrases.size()) {
        out += kPhrases[field] + " ";
        continue;
      }
      std::size_t index;
      if (rng_() % 2 == 0) {
        index = firstMadeUp +
                (200 + field * fieldWords + rng_() % fieldWords) % (words_.size() - firstMadeUp);
      } else {
        auto at = std::lower_bound(cumulative_.begin(), cumulative_.end(), u(rng_));
        index = static_cast<std::size_t>(at - cumulative_.begin());
      }
      out += words_[index] + " ";
    }
    return out;
  }

  std::size_t pick(std::size_t n) { return rng_() % n; }

 private:
  std::mt19937 rng_;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

}  // namespace bench_support
