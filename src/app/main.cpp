#include <exception>
#include <string>
#include <vector>

#include "app/run_application.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
  using namespace orvanta;
  platform::configureAllocator(argv);
  RunOptions options = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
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
