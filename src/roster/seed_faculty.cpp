#include "roster/seed_faculty.hpp"

namespace orvanta {

// The packaged people join with the roster's own data; until then the list is empty.
std::vector<Faculty> seedEngineeringFaculty() { return {}; }

}  // namespace orvanta
