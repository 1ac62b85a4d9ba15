/*
 * Turns a table compiled into the program into Faculty records. The public functions differ only
 * in which entries they keep and which service origin goes into the profile URLs; all pass through
 * packagedWhere, which builds each record afresh. Ids come from the table's raw values, so neither
 * the origin nor the title set later affects them.
 */
#include "roster/seed_faculty.hpp"

#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/services.hpp"
#include "roster/faculty_text.hpp"

namespace orvanta {

namespace {

struct PackagedPerson {
  std::string_view departmentID;
  std::string_view name;
  std::string_view title;
  std::string_view email;
  std::string_view research;
  std::string_view profilePage;
};

constexpr PackagedPerson kPackagedRoster[] = {
#include "roster/seed_faculty_data.inc"
};

// The department whose entries carry no title or e-mail.
constexpr std::string_view kTitlelessDepartment = "qru-eng-dmae";

constexpr std::string_view kProfilePagePath = "/ece/faculty/";

// Ids hash the values exactly as packaged: stored states hold them.
std::string packagedID(const PackagedPerson& entry) {
  // An entry without an e-mail is hashed as department, name, name, so giving it an e-mail later
  // would change its id.
  std::string_view contact = entry.email.empty() ? entry.name : entry.email;
  return "fac-" + stableID({entry.departmentID, contact, entry.name});
}

Faculty packagedFaculty(const PackagedPerson& entry, const std::string& now,
                        const std::string& origin) {
  Faculty person{.ID = packagedID(entry),
                 .CollegeID = "qru-eng",
                 .DepartmentID = std::string(entry.departmentID),
                 .Name = std::string(entry.name),
                 .Title = std::string(entry.title),
                 .Email = std::string(entry.email),
                 .Research = std::string(entry.research),
                 .UpdatedAt = now};
  // Must come before the role is worked out, because classifyRole reads the title and Enabled
  // depends on its answer.
  if (entry.departmentID == kTitlelessDepartment) person.Title = "Faculty";
  if (!entry.profilePage.empty()) {
    person.ProfileURL =
        originURL(origin, std::string(kProfilePagePath) + std::string(entry.profilePage));
    // Kept beside the URL to tell which origin it was made from; an entry without a profile page
    // leaves both blank.
    person.BuiltFrom = origin;
  }
  person.RoleClass = classifyRole(person.Title);
  person.Enabled = person.RoleClass == "faculty";
  return person;
}

template <class Keep>
std::vector<Faculty> packagedWhere(
    Keep keep, const std::string& origin = serviceOrigin(Service::QruEngineering)) {
  // Read once, so that everyone in one list has the same time.
  const std::string now = nowISO();
  std::vector<Faculty> out;
  for (const auto& entry : kPackagedRoster) {
    if (keep(entry)) out.push_back(packagedFaculty(entry, now, origin));
  }
  return out;
}

bool everyone(const PackagedPerson&) { return true; }

}  // namespace

std::vector<Faculty> seedEngineeringFaculty() { return packagedWhere(everyone); }

std::vector<Faculty> seedEngineeringFacultyFromRealHosts() {
  return packagedWhere(everyone, defaultServiceOrigin(Service::QruEngineering));
}

std::vector<Faculty> seedFacultyForDept(std::string_view departmentID) {
  return packagedWhere([&](const PackagedPerson& e) { return e.departmentID == departmentID; });
}

}  // namespace orvanta
