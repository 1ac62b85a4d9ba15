#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace orvanta::logging {

// Sends log lines to the given file (appending). Returns false when it cannot
// be opened; the log then keeps going to standard error.
bool openFile(const std::string& path);
void closeFile();
// Writes "YYYY/MM/DD hh:mm:ss file.cpp:123: message" with the local time.
void write(const char* file, int line, std::string_view message);

}  // namespace orvanta::logging

// ORV_LOG("loaded {} records", n): one line in the program's log.
#define ORV_LOG(...) ::orvanta::logging::write(__FILE__, __LINE__, ::fmt::format(__VA_ARGS__))
