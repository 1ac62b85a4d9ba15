/*
 * Checks that terms replaced by integer IDs give the same counts, weights and cosines as the
 * slower string-keyed functions, which serve here as the reference. Texts are tokenized to counts
 * sorted by ID, an IDF table is built from a set of documents, and the two together give weighted
 * vectors for comparison. The last test checks that a table changed step by step agrees with one
 * built anew. Interned terms are shared between tests, so no test relies on a particular ID value.
 */
#include "matching/term_ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace orvanta {
namespace {

TEST(TermIDs, InterningGivesOneIdPerTermAndMarksBigrams) {
  TermID a = internTerm("interning-test-word");
  EXPECT_EQ(internTerm("interning-test-word"), a);
  EXPECT_NE(internTerm("interning-test-other"), a);
  EXPECT_EQ(termText(a), "interning-test-word");
  // The hyphens in this word do not make it a bigram; the term joined with an underscore below is
  // one.
  EXPECT_FALSE(isBigramTerm(a));
  TermID bigram = internTerm("quantum_sensing");
  EXPECT_TRUE(isBigramTerm(bigram));
  EXPECT_EQ(termText(bigram), "quantum_sensing");
  // The index stays below the number of interned terms, so arrays of that size can be indexed by
  // it.
  EXPECT_LT(termIndex(bigram), internedTermCount());
}

TEST(TermIDs, CountsAreSortedByIdAndMatchTokenize) {
  TermCounts counts = tokenizeIDs("robust control robust control of robots");
  TermMap reference = tokenize("robust control robust control of robots");
  ASSERT_EQ(counts.size(), reference.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0) {
      // Strictly less, so this also proves that no ID appears twice.
      EXPECT_LT(counts[i - 1].id, counts[i].id);
    }
    EXPECT_EQ(counts[i].count, reference.at(termText(counts[i].id)));
  }
}

// The generator is passed by reference and moves on with each call, so successive texts differ.
// The small vocabulary makes texts share many terms, which keeps the cosines from being mostly
// zero.
std::string randomText(std::mt19937& rng, int words) {
  static const std::vector<std::string> vocabulary = {
      "quantum", "sensing", "network",  "control",  "robotic",   "materials",
      "polymer", "energy",  "grid",     "learning", "deep",      "coastal",
      "bridges", "water",   "security", "privacy",  "compiler",  "storage",
      "imaging", "cancer",  "drilling", "carbon",   "education", "workforce"};
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
  std::string text;
  for (int i = 0; i < words; ++i) text += vocabulary[pick(rng)] + " ";
  return text;
}

// The id-based vectors and cosines reproduce the string-keyed reference;
// only the order of summation differs.
TEST(TermIDs, VectorsAndCosinesEqualTheStringKeyedReference) {
  // The fixed seed makes runs repeatable on one standard library. Distributions may differ between
  // libraries, so results are compared with the reference and not with stored numbers.
  std::mt19937 rng(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back(randomText(rng, 20 + i * 7));
  std::vector<TermCounts> counts;
  for (const std::string& t : texts) counts.push_back(tokenizeIDs(t));
  // Pointers into counts, taken only once it is full, since a growing vector would move its
  // elements. Just 30 of the 40 texts are documents; the last ten are weighed by a table they did
  // not help to build.
  std::vector<const TermCounts*> documents;
  for (std::size_t i = 0; i < 30; ++i) documents.push_back(&counts[i]);
  IdfTable idf = documentIdf(documents);
  TermMap referenceIdf;
  for (const TermCounts* doc : documents) {
    // A term has one entry per document however often it occurs there, so adding 1 counts
    // documents, not occurrences.
    for (const TermCount& t : *doc) referenceIdf[termText(t.id)] += 1;
  }
  // 31 is the 30 documents plus one. A term found in all 30 gets log(31 / 31) + 1 = 1, the lowest
  // weight in the table.
  for (auto& [term, df] : referenceIdf) df = std::log(31.0 / (df + 1)) + 1;

  // Reused for every text, so each load must fully replace the previous vector; weights left
  // behind would change the cosines that follow.
  IndexedTermVector dense;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    TermVector v = vectorizeIDs(counts[i], idf);
    TermMap reference = vectorizeTF(tokenize(texts[i]), referenceIdf);
    ASSERT_EQ(v.size(), reference.size());
    for (const TermWeight& t : v) EXPECT_NEAR(t.weight, reference.at(termText(t.id)), 1e-12);
    dense.load(v);
    for (std::size_t j = 0; j < texts.size(); ++j) {
      TermVector other = vectorizeIDs(counts[j], idf);
      double want = cosine(reference, vectorizeTF(tokenize(texts[j]), referenceIdf));
      EXPECT_NEAR(cosineIDs(v, other), want, 1e-12);
      EXPECT_EQ(dense.cosine(other), cosineIDs(v, other));  // the same sum in the same order
      // Counts weighed where they are read give the stored vector's doubles.
      EXPECT_EQ(dense.cosine(weighCounts(counts[j], idf), idf), dense.cosine(other));
    }
  }
}

TEST(TermIDs, IdfOfTermsInEveryDocumentIsOneAndMissingTermsWeighOneQuarterMore) {
  TermCounts a = tokenizeIDs("everywhere alpha"), b = tokenizeIDs("everywhere beta");
  IdfTable idf = documentIdf({&a, &b});
  // Found in both documents: log(3 / 3) + 1 = 1. "alpha" is in one of two, giving log(3 / 2) + 1,
  // about 1.41.
  EXPECT_DOUBLE_EQ(idf.weightOf(internTerm("everywhere")), 1.0);
  EXPECT_DOUBLE_EQ(idf.weightOf(internTerm("alpha")), std::log(3.0 / 2.0) + 1);
  EXPECT_DOUBLE_EQ(idf.weightOf(internTerm("nowhere-in-any-document")), 1.25);
  // No documents: N counts as 1 and nothing has a weight.
  EXPECT_DOUBLE_EQ(documentIdf({}).weightOf(internTerm("alpha")), 1.25);
  EXPECT_TRUE(vectorizeIDs({}, idf).empty());
  // An empty vector has length zero, so its cosine is defined as 0; dividing by that length would
  // give NaN, and the check would fail.
  EXPECT_EQ(cosineIDs({}, vectorizeIDs(a, idf)), 0);
}

}  // namespace
}  // namespace orvanta

namespace orvanta {
namespace {

// Updating a table by the documents that left and arrived gives the table of
// the new set, whether or not the number of documents changes.
TEST(TermIDs, UpdatedIdfEqualsTheIdfOfTheNewDocuments) {
  TermCounts a = tokenizeIDs("river delta sediment"), b = tokenizeIDs("river flood gauge"),
             c = tokenizeIDs("delta robotics"), d = tokenizeIDs("flood insurance");
  struct Case {
    const char* name;
    // Each row's last set must equal its first without the removed and with the added documents,
    // since the expected table is built from it.
    std::vector<const TermCounts*> before, removed, added, after;
    std::vector<std::string> touched;
  } cases[] = {
      {"one swapped",
       {&a, &b},
       {&b},
       {&c},
       {&a, &c},
       {"delta", "flood", "gauge", "robotics", "river", "river_flood", "flood_gauge",
        "delta_robotics"}},
      {"one added", {&a}, {}, {&d}, {&a, &d}, {}},
      {"all removed", {&a, &b}, {&a, &b}, {}, {}, {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::size_t> touched;
    const IdfTable before = documentIdf(row.before);
    IdfTable updated = updatedIdf(before, row.removed, row.added, touched);
    // Both are built separately, because the updated table shares data with the one it came from
    // and a comparison between those two could hide a change.
    IdfTable fresh = documentIdf(row.after), freshBefore = documentIdf(row.before);
    EXPECT_EQ(updated.documents, fresh.documents);
    // Covers all four documents in every row, so terms that are in neither table are compared too.
    for (const TermCounts* doc : {&a, &b, &c, &d}) {
      for (const TermCount& t : *doc) {
        EXPECT_DOUBLE_EQ(updated.weightOf(t.id), fresh.weightOf(t.id));
        // The update shares the table it started from and leaves it as it was.
        EXPECT_DOUBLE_EQ(before.weightOf(t.id), freshBefore.weightOf(t.id));
      }
    }
    // The touched list is checked only when the number of documents stays the same. A different
    // number enters every weight, while a swap changes only the terms of the two documents:
    // "river" drops from two documents to one, so its weight rises from 1 to about 1.41.
    if (row.before.size() == row.after.size()) {
      std::vector<std::size_t> want;
      for (const std::string& term : row.touched) want.push_back(termIndex(internTerm(term)));
      // Indices follow the order of interning, not the order of the row, and the update returns
      // them ascending.
      std::sort(want.begin(), want.end());
      EXPECT_EQ(touched, want);
    }
  }
}

}  // namespace
}  // namespace orvanta
