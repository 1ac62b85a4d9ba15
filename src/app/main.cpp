#include <exception>
#include <string>
#include <vector>

#include "app/run_application.hpp"
#include "core/data_dir.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
  using namespace orvanta;
  RunOptions options = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
  // Asked for help, or given an argument it does not know, the program only
  // answers: a mistyped --no-browser must not open the browser, and nothing
  // is written beside the executable.
  if (options.help || !options.unknown.empty()) {
    return answerArguments(options, executablePath());
  }
  platform::configureAllocator(argv);
  Status result;
  try {
    result = runApplication(options);
  } catch (const std::exception& e) {
    result = fail(std::string("unexpected startup panic: ") + e.what());
  } catch (...) {
    result = fail("unexpected startup panic: unknown failure");
  }
  if (result) return 0;
  // A failed start is reported, and the exit status says so to whoever
  // started the program (the scheduler, a script).
  fatalStartup(result.error(), !options.updateOnly);
  return 1;
}
