#pragma once

#include <string>
#include <string_view>

namespace orvanta::platform {

// Quotes text for a POSIX shell: single quotes, with each embedded single
// quote written as '\''.
std::string shellQuote(std::string_view text);

// The crontab line that runs exePath with --update-only every four hours,
// tagged with the task name so it can be found again.
std::string crontabLine(const std::string& taskName, const std::string& exePath);

// The crontab text with every line of this task removed, and, when exePath
// is not empty, the task's line appended.
std::string replaceCrontabTask(std::string_view table, const std::string& taskName,
                               const std::string& exePath);

// What a machine without cron tells the user instead of a task: that the
// task cannot be made here, and the command another scheduler can run.
std::string noCronMessage(const std::string& exePath);

}  // namespace orvanta::platform
