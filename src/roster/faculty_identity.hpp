#pragma once

// Telling whether two person records are the same person.

#include <string>
#include <string_view>

#include "roster/roster_records.hpp"

namespace orvanta {

// The name without trailing credentials (", Ph.D.", " P.E.", " LEED AP"...):
// the credential and everything after it on the line go, then ",", "|" and
// "-" at either end, then white space.
std::string stripCredentials(std::string_view name);

// The comparison form of a person's name: credentials stripped, lower case,
// . , - ' ’ _ as blanks, white space collapsed to single blanks. Other
// punctuation stays.
std::string normPersonName(std::string_view name);

// departmentId "|" the normalised name; the trimmed lower-cased e-mail or
// else the id stands in for a name that normalises to empty.
std::string facultyIdentityKey(const Faculty& person);
// The same for a person whose normalised name is already known.
std::string facultyIdentityKey(const Faculty& person, std::string_view personName);

// The key a deletion tombstones: the override key (the identity before the
// first user edit) when set, else the identity key.
std::string facultyDeleteKey(const Faculty& person);

}  // namespace orvanta
