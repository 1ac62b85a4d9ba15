#pragma once

// Whether a Crossref affiliation names a person's institution: by ROR, or by
// the institution's name among the affiliation's words, compared as the
// award sources' recipients are (institutionNameForms).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expertise/crossref_records.hpp"
#include "expertise/institution_credit.hpp"
#include "expertise/institution_names.hpp"
#include "expertise/scholarly_context.hpp"

namespace orvanta {

// Why an affiliation that names no one's institution may yet name it: the
// words cannot tell. One bit each.
using UndecidedWhy = std::uint8_t;
// It names a unit of a name the institution shares with its system's other
// campuses whose campus the words cannot tell ("College of Nursing,
// University of Colorado, Boulder").
constexpr UndecidedWhy kUndecidedCampus = 1;
// It names a college before the institution's name that the alias list
// gives no one ("Revelle College, University of California San Diego"
// where the list does not give it).
constexpr UndecidedWhy kUndecidedCollege = 2;
// It names a hospital, medical centre or health system holding the
// institution's name that the alias list does not give it among its own
// ("University of Wisconsin Hospital"; a "separate:" one, "University of
// Chicago Medical Center"): no one's, since the list does not say it is.
constexpr UndecidedWhy kUndecidedCentre = 4;

// The comparison form of a ROR id: lower case, trimmed, without a leading
// https://ror.org/, http://ror.org/ or ror.org/ and without trailing "/".
std::string normalizeRORValue(std::string_view ror);

// The institution labels an affiliation may carry: the context's name, then
// the resolved OpenAlex institution's name and its alternatives; empty and
// repeated labels dropped.
std::vector<std::string> crossrefTargetNames(const scholarlyInstitutionContext& context);

// Whether affiliations name the context's institution: by ROR when the
// institution has one; else by a target's name (institutionNameForms: its
// spellings, its alias-list names, a school named by the name without its
// "University") found anywhere among the affiliation's words (split into
// parts at , ; | and their Unicode forms; a part written twice in a row
// counts once), the name running on into the next part at most, and
// credited as institution_credit says: the words before it in its part are
// nothing or a unit phrase, and no college or university of its own stands
// right before it (readCollegeBefore: its part's last words, or the part
// before; a college the list gives no one leaves it uncredited, and says
// so); after it come nothing, its own campus, a unit of it (no separate
// unit, namesSeparateUnit, nor one followed by another institution's name),
// what it belongs to (namesParentOf), or its own address. In a separated
// affiliation the address
// is the parts that follow (a city part that is no campus, a state, a
// country); a place inside the name's own part is another campus. Without
// separators the address ends the affiliation (a city of a few words and a
// state, ZIP code or country, or the institution's own city). A longer name
// of another institution of the alias list or of the roster holding the
// name there, a country other than the institution's (the United States
// when OpenAlex gives none), and a place creditsPlace refuses all refuse.
// Failing all that, a whole name with the same words in the same order as
// a target's name and a token similarity of at least 0.92 with it matches.
class crAffiliationMatcher {
 public:
  explicit crAffiliationMatcher(const scholarlyInstitutionContext& context);
  bool matches(const crAffiliation& affiliation) const;

  // What an affiliation says of the institution: whether it names it, and,
  // when it does not, why the words cannot tell whether they do.
  struct Reading {
    bool Named = false;
    UndecidedWhy Undecided = 0;
  };
  Reading read(const crAffiliation& affiliation) const;

  // An affiliation's comparison words, all parts in a row, with the index
  // where each part with words begins (and one past the end).
  struct Words {
    NameWords All;
    std::vector<std::size_t> PartStarts;
  };
  // The words of an affiliation's name, worked out once for many matchers.
  static Words wordsOf(std::string_view name);
  // The same as matches and read, the name's words given.
  bool matches(const crAffiliation& affiliation, const Words& words) const;
  Reading read(const crAffiliation& affiliation, const Words& words) const;

 private:
  bool namesInstitution(std::string_view name, const Words& words, UndecidedWhy& undecided) const;
  // forCampus: the target is a flagship read for a campus of it that may
  // hold a unit of its shared name.
  bool namesTarget(const Words& words, const NameSurroundings& around,
                   const InstitutionNameForms& target, UndecidedWhy& undecided,
                   const KnownInstitution* forCampus = nullptr) const;
  bool longerOtherAt(std::span<const std::string> words, std::size_t named) const;
  bool similarSpelling(std::string_view name, const NameWords& words) const;

  std::string ror_;
  std::string country_;  // ISO code, lower case
  std::vector<std::string> targets_;
  std::vector<InstitutionNameForms> targetNames_;
  // Other roster institutions' names that begin with a target's name.
  std::vector<NameWords> longerOthers_;
};

bool crossrefAffiliationMatchesContext(const crAffiliation& affiliation,
                                       const scholarlyInstitutionContext& context);

}  // namespace orvanta
