/*
 * Defines plain records and, beside each, a jsonFields overload that ties its members to JSON
 * keys. The manifest and query model are read when an index is opened and must agree with each
 * other before it is used. Projects are decoded from metadata blocks, then wrapped with their
 * scores in search results. The records do no checking of their own; the reader does that.
 */
#pragma once

// The records of the funded-project discovery index: what its manifest and
// query model hold, the projects it describes, and the search reply.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta {

// Figures for one source; the manifest holds them in a map keyed by a string.
struct discoverySourceStats {
  std::int64_t Projects = 0;
  std::int64_t EarliestYear = 0;
  std::int64_t LatestYear = 0;
};

// The tag argument carries no data: its type alone selects the overload for a record.
inline constexpr auto jsonFields(json::Tag<discoverySourceStats>) {
  using R = discoverySourceStats;
  using json::field, json::kOmitEmpty;
  // A tuple is needed because the member pointers differ in type. A member without an entry here
  // does not take part in the JSON.
  return std::tuple{
      field("projects", &R::Projects),
      field("earliestYear", &R::EarliestYear, kOmitEmpty),
      field("latestYear", &R::LatestYear, kOmitEmpty),
  };
}

using discoverySources = Nullable<std::map<std::string, discoverySourceStats>>;

// Path is not opened as it stands: the reader first passes it through discoveryFilePath with the
// index folder.
struct discoveryIndexedFile {
  std::string Path{};
  std::int64_t Bytes = 0;
  std::string Sha256{};
};

inline constexpr auto jsonFields(json::Tag<discoveryIndexedFile>) {
  using R = discoveryIndexedFile;
  using json::field;
  return std::tuple{
      field("path", &R::Path),
      field("bytes", &R::Bytes),
      field("sha256", &R::Sha256),
  };
}

// manifest.json of the index folder.
struct discoveryManifest {
  std::string SchemaVersion{};
  std::string BuilderVersion{};
  std::string BuiltAt{};
  // Readiness is decided by discoveryManifestIsReady, which the reader calls before it loads any
  // table.
  std::string Status{};
  std::string ModelVersion{};
  std::string ModelSha256{};
  std::string TokenizerVersion{};
  // Must equal the query model's Dimension, and is the number of entries expected in the features
  // table. It is signed, so it has to be shown positive before it is cast to an unsigned count.
  std::int64_t Dimension = 0;
  std::int64_t FeatureCap = 0;
  // Projects per metadata block. An ordinal divided by it gives the block and the remainder gives
  // the place within it, so a wrong value would pair scores with the wrong projects.
  std::int64_t MetadataBlockSize = 0;
  // The bound on ordinals when posting lists are decoded. It also sizes the dense score array and
  // helps decide whether that array is used at all.
  std::uint64_t ProjectCount = 0;
  std::uint64_t PostingCount = 0;
  std::int64_t EarliestYear = 0;
  std::int64_t LatestYear = 0;
  discoverySources Sources{};
  // Keyed by role, not by file name. Opening an index looks up queryModel, features, blocks,
  // postings and projects, and fails when one of them is absent.
  Nullable<std::map<std::string, discoveryIndexedFile>> Files{};
  List<std::string> Notes{};
};

inline constexpr auto jsonFields(json::Tag<discoveryManifest>) {
  using R = discoveryManifest;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("schemaVersion", &R::SchemaVersion),
      field("builderVersion", &R::BuilderVersion),
      field("builtAt", &R::BuiltAt),
      field("status", &R::Status),
      field("modelVersion", &R::ModelVersion),
      field("modelSha256", &R::ModelSha256),
      field("tokenizerVersion", &R::TokenizerVersion),
      field("dimension", &R::Dimension),
      field("featureCap", &R::FeatureCap),
      field("metadataBlockSize", &R::MetadataBlockSize),
      field("projectCount", &R::ProjectCount),
      field("postingCount", &R::PostingCount),
      field("earliestYear", &R::EarliestYear, kOmitEmpty),
      field("latestYear", &R::LatestYear, kOmitEmpty),
      field("sources", &R::Sources),
      field("files", &R::Files),
      field("notes", &R::Notes, kOmitEmpty),
  };
}

// The query model: one inverse document frequency per hashed feature.
struct discoveryQueryModel {
  // The reader accepts a model only when this is "1".
  std::string SchemaVersion{};
  std::string TokenizerVersion{};
  std::string ModelVersion{};
  std::string ModelSha256{};
  // Has to match both the manifest's Dimension and the length of Idf, or the index is not opened.
  std::int64_t Dimension = 0;
  // A list shorter or longer than Dimension is refused at opening, so later code can count on the
  // two being equal.
  std::vector<double> Idf{};
};

inline constexpr auto jsonFields(json::Tag<discoveryQueryModel>) {
  using R = discoveryQueryModel;
  using json::field;
  return std::tuple{
      field("schemaVersion", &R::SchemaVersion), field("tokenizerVersion", &R::TokenizerVersion),
      field("modelVersion", &R::ModelVersion),   field("modelSha256", &R::ModelSha256),
      field("dimension", &R::Dimension),         field("idf", &R::Idf),
  };
}

// One programme a project is linked to; a project can carry several of them in ProgramRefs.
struct discoveryProgramRef {
  std::string ProfileID{};
  std::string Label{};
  std::string Code{};
  std::string Kind{};
  std::string Source{};
};

inline constexpr auto jsonFields(json::Tag<discoveryProgramRef>) {
  using R = discoveryProgramRef;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("profileId", &R::ProfileID, kOmitEmpty), field("label", &R::Label, kOmitEmpty),
      field("code", &R::Code, kOmitEmpty),           field("kind", &R::Kind, kOmitEmpty),
      field("source", &R::Source, kOmitEmpty),
  };
}

// One past funded project, sent to the page as the index holds it.
struct discoveryProject {
  std::string ID{};
  std::string AwardID{};
  std::string CoreProjectNumber{};
  std::string Title{};
  std::string Abstract{};
  std::string Program{};
  std::string Agency{};
  // Stays 0 when no year is set.
  std::int64_t Year = 0;
  std::string Organization{};
  std::string Investigator{};
  std::string Source{};
  std::string URL{};
  List<discoveryProgramRef> ProgramRefs{};
};

// The same keys serve to decode metadata blocks and to write the search reply, so renaming one
// here changes what the reader expects from existing indexes as well as what the page receives.
inline constexpr auto jsonFields(json::Tag<discoveryProject>) {
  using R = discoveryProject;
  using json::field, json::kOmitEmpty;
  // The id, awardId, title and source keys are the ones without kOmitEmpty.
  return std::tuple{
      field("id", &R::ID),
      field("awardId", &R::AwardID),
      field("coreProjectNumber", &R::CoreProjectNumber, kOmitEmpty),
      field("title", &R::Title),
      field("abstract", &R::Abstract, kOmitEmpty),
      field("program", &R::Program, kOmitEmpty),
      field("agency", &R::Agency, kOmitEmpty),
      field("year", &R::Year, kOmitEmpty),
      field("organization", &R::Organization, kOmitEmpty),
      field("investigator", &R::Investigator, kOmitEmpty),
      field("source", &R::Source),
      field("url", &R::URL, kOmitEmpty),
      field("programRefs", &R::ProgramRefs, kOmitEmpty),
  };
}

struct discoverySearchResult {
  // A copy of the cached project, so the result does not depend on the reader staying open.
  discoveryProject Project{};
  // Derived from Cosine by discoverySimilarity. Scores of 0.42 and above all show as 100, so
  // results with equal similarity can still differ in Cosine.
  std::int64_t Similarity = 0;  // 0 to 100
  // Results are ranked by this value, not by the rounded Similarity.
  float Cosine = 0;             // the raw score
};

inline constexpr auto jsonFields(json::Tag<discoverySearchResult>) {
  using R = discoverySearchResult;
  using json::field;
  return std::tuple{
      field("project", &R::Project),
      field("similarity", &R::Similarity),
      field("cosine", &R::Cosine),
  };
}

// A programme that funded several of the results.
struct discoveryProgramSignal {
  // These records are built by discoveryProgramSignals from the results of a single search, so
  // they describe that result list and not the whole index.
  std::string Program{};
  std::string Agency{};
  std::int64_t Projects = 0;
  std::int64_t Strongest = 0;
  std::int64_t Average = 0;
  std::string RepresentativeID{};
};

inline constexpr auto jsonFields(json::Tag<discoveryProgramSignal>) {
  using R = discoveryProgramSignal;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("program", &R::Program),   field("agency", &R::Agency, kOmitEmpty),
      field("projects", &R::Projects), field("strongest", &R::Strongest),
      field("average", &R::Average),   field("representativeId", &R::RepresentativeID, kOmitEmpty),
  };
}

}  // namespace orvanta
