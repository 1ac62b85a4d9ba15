/*
 * Turns the command line into options and answers the two cases that end the program early.
 * Parsing only records what it finds and prints nothing; answering reads those options and returns
 * the exit status. Both answers share one usage text, which takes the program's name and data
 * folder from the executable's path.
 */
#include "app/arguments.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

#include "core/data_dir.hpp"
#include "core/version.hpp"

namespace orvanta {

RunOptions parseArguments(const std::vector<std::string>& args) {
  RunOptions options;
  for (const auto& a : args) {
    if (a == "--update-only") {
      options.updateOnly = true;
    } else if (a == "--no-browser") {
      options.noBrowser = true;
    } else if (a == "--help" || a == "-h") {
      // Only the first unknown argument is kept; later ones change nothing, while known ones after
      // it still count.
      options.help = true;
    } else if (options.unknown.empty()) {
      options.unknown = a;
    }
  }
  return options;
}

namespace {

std::string programName(const std::string& exePath) {
  return exePath.empty() ? "orvanta" : std::filesystem::path(exePath).filename().string();
}

}  // namespace

std::string usageText(const std::string& exePath) {
  return fmt::format(
      "Orvanta {0} finds research funding for a university research office: funding\n"
      "opportunities, the faculty who fit them and the awards they hold.\n"
      "It serves its page on 127.0.0.1 (port 8765, or a free port when that is taken)\n"
      "and opens it in the default browser. It keeps all its data in the data folder.\n"
      "\n"
      "Usage: {1} [--no-browser] [--update-only]\n"
      "\n"
      "  --no-browser   serve without opening the browser\n"
      "  --update-only  run one opportunity refresh without serving, then end\n"
      "                 (the scheduled update starts the program this way)\n"
      "  -h, --help     print this text and end\n"
      "\n"
      "Data folder: {2}\n",
      kVersion, programName(exePath), dataDirectoryPathFor(exePath));
}

// Meant for options with help or an unknown argument set, since anything else prints the help too.
// The unknown argument is tested first, so "--help --foo" ends with status 2.
int answerArguments(const RunOptions& options, const std::string& exePath) {
  if (!options.unknown.empty()) {
    std::fprintf(stderr, "%s: unknown argument \"%s\"\n\n%s", programName(exePath).c_str(),
                 options.unknown.c_str(), usageText(exePath).c_str());
    return 2;
  }
  std::fputs(usageText(exePath).c_str(), stdout);
  return 0;
}

}  // namespace orvanta
