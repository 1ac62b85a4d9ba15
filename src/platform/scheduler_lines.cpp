/*
 * Builds the text of a crontab task and runs nothing itself. A task's line ends in a tag made from
 * its name; replacing a task drops the lines ending in that tag and, when a program path is given,
 * adds a fresh line at the bottom. The path is shell-quoted both in that line and in the message
 * for machines without cron.
 */
#include "platform/scheduler_lines.hpp"

namespace orvanta::platform {
namespace {
std::string taskTag(const std::string& taskName) { return "# " + taskName; }

bool endsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction would wrap around for a text shorter than
  // the suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
}  // namespace

std::string shellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

std::string crontabLine(const std::string& taskName, const std::string& exePath) {
  // Names in a crontab comment cannot break out of the line; a line feed in
  // the name would, so it becomes a blank.
  std::string tag = taskTag(taskName);
  for (char& c : tag) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  // cron passes the command to /bin/sh, where % is special as well.
  std::string command;
  for (char c : shellQuote(exePath)) {
    // In a crontab an unescaped % ends the command, so /opt/a%b is written as '/opt/a\%b'.
    if (c == '%') command += '\\';
    command += c;
  }
  return "0 */4 * * * " + command + " --update-only " + tag;
}

std::string noCronMessage(const std::string& exePath) {
  return "Background updates cannot be turned on: this computer has no cron (the crontab command "
         "was not found). To refresh every four hours anyway, have another scheduler (a systemd "
         "timer, for example) run: " +
         shellQuote(exePath) + " --update-only";
}

std::string replaceCrontabTask(std::string_view table, const std::string& taskName,
                               const std::string& exePath) {
  std::string out;
  std::string tag = taskTag(taskName);
  size_t pos = 0;
  while (pos < table.size()) {
    size_t end = table.find('\n', pos);
    std::string_view line =
        table.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // A last line without a line feed ends the loop here and gains one on output, so the appended
    // task starts on its own line.
    pos = end == std::string_view::npos ? table.size() : end + 1;
    if (endsWith(line, tag)) continue;
    out.append(line);
    out += '\n';
  }
  if (!exePath.empty()) out += crontabLine(taskName, exePath) + "\n";
  return out;
}

}  // namespace orvanta::platform
