#pragma once

// The people links an add or an edit of an award stores from the ones the
// request sends. The sent list is the award's new list, but a link the user
// did not change stays exactly as stored, even for a person no longer on the
// roster (deleted, or never loaded): the editor sends such links back as it
// got them, and only leaving one out removes it.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/state.hpp"
#include "json/field_table.hpp"
#include "json/nullable.hpp"

namespace orvanta {

// A people link as a request sends it; only these members are read. A person
// id sent as null is told from one left out, so that neither is read as no
// one.
struct SentAwardLink {
  Presence<std::string> FacultyID{};
  std::string FacultyName{};
  std::string Role{};
  std::int64_t Confidence = 0;
};

inline constexpr auto jsonFields(json::Tag<SentAwardLink>) {
  using R = SentAwardLink;
  using json::field;
  return std::tuple{field("facultyId", &R::FacultyID), field("facultyName", &R::FacultyName),
                    field("role", &R::Role), field("confidence", &R::Confidence)};
}

// The people list of a request; the request's reading refuses an element sent
// as null (json::decodeRequestBody).
using SentAwardLinks = std::vector<SentAwardLink>;

// The first link with its person id sent as null, named as the request names
// it ("faculty[0].facultyId must be a string, not null").
std::optional<std::string> nullAwardLinkProblem(const SentAwardLinks& sent);

// The links to store, in the sent order:
// - a link that leaves a stored one as it was (the same person id, or for a
//   stored link without one the same name; the same role, trimmed; no
//   confidence or the same) keeps that stored link whole;
// - a changed link to a stored person keeps its name, takes the sent role
//   (else "Co-PI") and confidence (else 100) and becomes "User verified", and
//   so does any link to a roster person, named from the roster.
// Refused, naming the element: a link without a person id that keeps no
// stored link ("faculty[2].facultyId required"); a link to anyone else, such
// as a person deleted from the roster in another tab after the editor opened
// ("faculty[1]: no person "f4" (Di New) on the roster; reload the page"):
// dropping that person would store less than the user chose; and a second
// link to one person ("faculty[1]: the person of faculty[0] is listed
// twice"), whose role cannot be told. The caller holds mu over the roster.
Result<List<FundedProjectFacultyRole>> editedAwardLinksLocked(
    const SentAwardLinks& sent, const std::vector<Faculty>& roster,
    const std::vector<FundedProjectFacultyRole>& stored);

}  // namespace orvanta
