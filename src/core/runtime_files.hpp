#pragma once

#include <string>

namespace orvanta {

// Files that tell the user (and a second start) where this process serves.
inline constexpr const char* kRuntimeURLFile = "runtime_url.txt";
inline constexpr const char* kShortcutFile = "OPEN_ORVANTA.url";
inline constexpr const char* kOpenNoteFile = "OPEN_ORVANTA.txt";
inline constexpr const char* kStartupErrorFile = "STARTUP_ERROR.txt";

// The base URL of a listener on 127.0.0.1: "http://127.0.0.1:PORT/".
std::string loopbackBaseURL(int port);

// Writes runtime_url.txt, OPEN_ORVANTA.url and OPEN_ORVANTA.txt; failures
// are ignored.
void writeRuntimeFiles(const std::string& dataDir, const std::string& baseURL);
// Deletes runtime_url.txt; a failure is ignored.
void cleanupRuntimeFiles(const std::string& dataDir);
// When serving ends: deletes runtime_url.txt, and rewrites OPEN_ORVANTA.txt
// to say that Orvanta has stopped and how to start it again (run exePath),
// and OPEN_ORVANTA.url to open that note instead of an address that no longer
// answers. Failures are ignored.
void writeStoppedRuntimeFiles(const std::string& dataDir, const std::string& exePath);
// The trimmed content of runtime_url.txt, or empty.
std::string readRuntimeURL(const std::string& dataDir);

// Writes a small text file in place with mode 0644; returns false on failure.
bool writeTextFile(const std::string& path, const std::string& content);

}  // namespace orvanta
