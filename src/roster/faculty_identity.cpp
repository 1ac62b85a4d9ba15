#include "roster/faculty_identity.hpp"

#include "core/text.hpp"

namespace orvanta {

// Least form until the roster's own rule lands: trimmed, lower case, . , - ' ’ _ as blanks,
// white space collapsed (trailing credentials are not yet stripped).
std::string normPersonName(std::string_view name) {
  std::string lowered = toLowerUnicode(trimSpace(name));
  std::string out;
  bool pendingBlank = false;
  for (std::size_t pos = 0; pos < lowered.size();) {
    Utf8Step step = decodeUTF8(lowered, pos);
    char32_t cp = step.valid ? step.cp : 0;
    bool blank = isUnicodeSpace(cp) || cp == U'.' || cp == U',' || cp == U'-' || cp == U'\'' ||
                 cp == U'\u2019' || cp == U'_';
    if (blank) {
      pendingBlank = !out.empty();
    } else {
      if (pendingBlank) out += ' ';
      pendingBlank = false;
      out.append(lowered, pos, step.length);
    }
    pos += step.length;
  }
  return out;
}

std::string facultyIdentityKey(const Faculty& person) {
  std::string name = normPersonName(person.Name);
  if (!name.empty()) return person.DepartmentID + "|" + name;
  std::string email = toLowerUnicode(trimSpace(person.Email));
  if (!email.empty()) return person.DepartmentID + "|" + email;
  return person.DepartmentID + "|" + person.ID;
}

}  // namespace orvanta
