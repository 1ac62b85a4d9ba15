#pragma once

// The program's command line: the arguments it knows, and the text that
// tells a user what they are.

#include <string>
#include <vector>

namespace orvanta {

// The command line, compared exactly, in any position.
struct RunOptions {
  bool updateOnly = false;  // one headless refresh, then end
  bool noBrowser = false;   // never open the browser
  bool help = false;        // print the usage text and end
  std::string unknown{};    // the first argument the program does not know
};
RunOptions parseArguments(const std::vector<std::string>& args);

// What the program does, its arguments and the data folder it uses beside
// the executable at exePath (empty: unknown).
std::string usageText(const std::string& exePath);

// Answers --help (the usage text on standard output, status 0) and an
// unknown argument (a line naming it and the usage text on standard error,
// status 2). Nothing else runs for either: no data folder is made, no port
// opened, no browser started.
int answerArguments(const RunOptions& options, const std::string& exePath);

}  // namespace orvanta
