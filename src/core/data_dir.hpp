#pragma once

// Where the program keeps its data: a portable folder beside the executable.

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace orvanta {

struct DataDirectory {
  std::string dataDir;
  std::string exePath;  // empty when the executable could not be named
  std::string warning;  // empty when the normal folder is in use
};

// The running executable's resolved, lexically cleaned path; empty when the
// operating system cannot name it or names it with blanks only.
std::string executablePath();

// The data folder's name for an executable file name: the name less a ".exe"
// extension (any case), or "Orvanta" when that is blank, plus "_data".
std::string dataFolderName(std::string_view exeFileName);

// The data folder the program uses for the given executable path (empty:
// unknown) when it can be made, without making it.
std::string dataDirectoryPathFor(const std::string& exePath);

// Resolves the data folder for the given executable path (empty: unknown)
// and creates its "reports" sub-folder, with the fallbacks and warnings the
// start-up reports to the user.
DataDirectory resolveDataDirectoryFor(const std::string& exePath);
DataDirectory resolveDataDirectory();

// Creates a folder with every missing parent, each with mode 0755.
Status makeFolders(const std::string& path);

}  // namespace orvanta
