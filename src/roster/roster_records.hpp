#pragma once

// The roster hierarchy: institutions, colleges, departments and people. Each
// record points to its parent by id.

#include <cstdint>
#include <string>
#include <tuple>

#include "expertise/expertise_records.hpp"
#include "json/field_table.hpp"

namespace orvanta {

struct Institution {
  std::string ID{};
  std::string Name{};
  std::string RootURL{};
  bool Enabled = false;
  bool BuiltIn = false;
  bool Manual = false;
  // The service origin a built-in URL was made from (the real service's or a
  // setting's); empty for records the program did not build.
  std::string BuiltFrom{};
};

inline constexpr auto jsonFields(json::Tag<Institution>) {
  using R = Institution;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("id", &R::ID),
      field("name", &R::Name),
      field("rootUrl", &R::RootURL, kOmitEmpty),
      field("enabled", &R::Enabled),
      field("builtIn", &R::BuiltIn),
      field("manual", &R::Manual, kOmitEmpty),
      field("builtFrom", &R::BuiltFrom, kOmitEmpty),
  };
}

struct College {
  std::string ID{};
  std::string InstitutionID{};
  std::string Name{};
  std::string RootURL{};
  bool Enabled = false;
  bool BuiltIn = false;
  bool Manual = false;
  // The service origin a built-in URL was made from (the real service's or a
  // setting's); empty for records the program did not build.
  std::string BuiltFrom{};
};

inline constexpr auto jsonFields(json::Tag<College>) {
  using R = College;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("id", &R::ID),
      field("institutionId", &R::InstitutionID),
      field("name", &R::Name),
      field("rootUrl", &R::RootURL, kOmitEmpty),
      field("enabled", &R::Enabled),
      field("builtIn", &R::BuiltIn),
      field("manual", &R::Manual, kOmitEmpty),
      field("builtFrom", &R::BuiltFrom, kOmitEmpty),
  };
}

struct Department {
  std::string ID{};
  std::string CollegeID{};
  std::string Name{};
  std::string DirectoryURL{};
  std::string ResearchURL{};
  bool Enabled = false;
  bool BuiltIn = false;
  bool Manual = false;
  std::string LastRefresh{};
  std::string LastStatus{};
  std::int64_t LastCount = 0;
  // The service origin a built-in URL was made from (the real service's or a
  // setting's); empty for records the program did not build.
  std::string BuiltFrom{};

  bool operator==(const Department&) const = default;
};

inline constexpr auto jsonFields(json::Tag<Department>) {
  using R = Department;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("id", &R::ID),
      field("collegeId", &R::CollegeID),
      field("name", &R::Name),
      field("directoryUrl", &R::DirectoryURL),
      field("researchUrl", &R::ResearchURL, kOmitEmpty),
      field("enabled", &R::Enabled),
      field("builtIn", &R::BuiltIn),
      field("manual", &R::Manual, kOmitEmpty),
      field("lastRefresh", &R::LastRefresh, kOmitEmpty),
      field("lastStatus", &R::LastStatus, kOmitEmpty),
      field("lastCount", &R::LastCount),
      field("builtFrom", &R::BuiltFrom, kOmitEmpty),
  };
}

struct Faculty {
  std::string ID{};
  std::string CollegeID{};
  std::string DepartmentID{};
  std::string Name{};
  std::string Title{};
  std::string Email{};
  std::string ProfileURL{};
  std::string Research{};
  std::string RoleClass{};
  bool Enabled = false;
  std::string SourceURL{};
  std::string UpdatedAt{};
  bool Manual = false;
  bool UserEdited = false;
  std::string OverrideKey{};
  ExpertiseProfile Expertise{};
  std::string DirectoryStatus{};
  std::string DirectoryLastSeen{};
  // The service origin a packaged person's profile URL was made from.
  std::string BuiltFrom{};

  bool operator==(const Faculty&) const = default;
};

inline constexpr auto jsonFields(json::Tag<Faculty>) {
  using R = Faculty;
  using json::field, json::kOmitEmpty;
  return std::tuple{
      field("id", &R::ID),
      field("collegeId", &R::CollegeID),
      field("departmentId", &R::DepartmentID),
      field("name", &R::Name),
      field("title", &R::Title),
      field("email", &R::Email, kOmitEmpty),
      field("profileUrl", &R::ProfileURL, kOmitEmpty),
      field("research", &R::Research),
      field("roleClass", &R::RoleClass),
      field("enabled", &R::Enabled),
      field("sourceUrl", &R::SourceURL),
      field("updatedAt", &R::UpdatedAt),
      field("manual", &R::Manual, kOmitEmpty),
      field("userEdited", &R::UserEdited, kOmitEmpty),
      field("overrideKey", &R::OverrideKey, kOmitEmpty),
      field("expertise", &R::Expertise),
      field("directoryStatus", &R::DirectoryStatus, kOmitEmpty),
      field("directoryLastSeen", &R::DirectoryLastSeen, kOmitEmpty),
      field("builtFrom", &R::BuiltFrom, kOmitEmpty),
  };
}

}  // namespace orvanta
