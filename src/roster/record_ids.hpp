#pragma once

// Ids of new roster records. An id is made from the name (and parent) a
// record had when it was created, and a rename or a move keeps it, so the id
// a name makes may already belong to another record. Two records with one id
// would be one record to every delete, edit and switch that names it.

#include <functional>
#include <string>
#include <vector>

#include "roster/roster_checks.hpp"

namespace orvanta {

// preferred while taken(preferred) is false, else the first of
// preferred + "-2", "-3", … that is not taken.
std::string freeRecordID(const std::string& preferred,
                         const std::function<bool(const std::string&)>& taken);

// The id for a new record of the list: the one its name makes where no
// record of the list holds it, so that a deleted record added again by its
// name is that record again.
template <class Record>
std::string freeRecordID(const std::vector<Record>& records, const std::string& preferred) {
  return freeRecordID(preferred, [&](const std::string& id) { return holdsID(records, id); });
}

}  // namespace orvanta
