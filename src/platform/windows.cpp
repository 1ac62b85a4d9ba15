/*
 * Carries out the platform functions on Windows: running programs, opening the browser, message
 * boxes, scheduled tasks, secrets and stopping. Text is UTF-8 for callers and UTF-16 at the system
 * calls, with a pair of converters between; secrets pass as raw bytes. Scheduled tasks are made by
 * running schtasks through the same command runner. The wait for a stop ends when the console
 * handler, which has to be registered for that, sets the event both share.
 */
#ifdef _WIN32

#include <dpapi.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace orvanta::platform {
namespace {

std::wstring widen(std::string_view text) {
  // The conversion call treats a zero length as an error, so empty text returns before it.
  if (text.empty()) return {};
  // The first call only measures and the second fills the buffer. The length is passed explicitly,
  // so no terminator is counted and an embedded NUL survives, which openBrowser looks for.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  // Measured first as in widen, since the length changes: an é is one UTF-16 unit but two UTF-8
  // bytes.
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// Quotes one argument by the rules the C runtime uses to split a command line.
std::wstring quoteArgument(const std::wstring& arg) {
  std::wstring out = L"\"";
  // Backslashes are counted and held back, because how they are written depends on what follows:
  // a\b stays a\b, while a\" becomes a\\\" with the backslash doubled and the quote escaped.
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Doubled because the closing quote follows; a single trailing backslash, as in C:\dir\, would
  // escape that quote and run into the next argument.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

// Runs the program to its end. A nonzero exit code is still a successful result, so callers test
// exitCode themselves; standard error is not captured but goes to this process's own.
Result<CommandResult> runCommand(const std::vector<std::string>& argv, std::string_view input) {
  if (argv.empty()) return fail("no command given");
  std::wstring line;
  for (const auto& a : argv) {
    if (!line.empty()) line += L' ';
    line += quoteArgument(widen(a));
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE inRead, inWrite, outRead, outWrite;
  if (!CreatePipe(&inRead, &inWrite, &sa, 0)) return fail("pipe failed");
  if (!CreatePipe(&outRead, &outWrite, &sa, 0)) return fail("pipe failed");
  // The parent's ends must not be inherited: a child holding a copy of the write end of its own
  // input would never see that input end.
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inRead;
  si.hStdOutput = outWrite;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
  BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &si, &pi);
  // The child has its own copies by now. If the parent kept outWrite open, the read loop below
  // would never reach the end of the output.
  CloseHandle(inRead);
  CloseHandle(outWrite);
  if (!ok) {
    CloseHandle(inWrite);
    CloseHandle(outRead);
    return fail("could not start " + argv[0] + ": error " + std::to_string(GetLastError()));
  }
  DWORD written = 0;
  if (!input.empty())
    WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  // Closing the pipe is what tells the child its input is complete.
  CloseHandle(inWrite);
  CommandResult result;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(outRead, buf, sizeof buf, &got, nullptr) && got > 0)
    result.output.append(buf, got);
  CloseHandle(outRead);
  // The wait comes after the output is drained, because a child blocked on a full pipe would never
  // exit.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  result.exitCode = static_cast<int>(code);
  return result;
}

Result<std::string> executablePath() {
  std::wstring buf(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0) return fail("executable path: error " + std::to_string(GetLastError()));
  buf.resize(n);
  return narrow(buf);
}

Status openBrowser(const std::string& url) {
  std::wstring wide = widen(url);
  // c_str() would be cut short at an embedded NUL, so such an address is not passed on in its
  // shortened form.
  auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", wide.find(L'\0') == std::wstring::npos ? wide.c_str() : nullptr, nullptr,
      nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success as a value above 32; the returned handle is only a number to
  // compare.
  if (result > 32) return {};
  return fail("Windows ShellExecute failed with code " + std::to_string(result));
}

std::string_view systemName() { return "Windows"; }

void showMessage(const std::string& title, const std::string& message) {
  MessageBoxW(nullptr, widen(message).c_str(), widen(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

Status configureScheduledTask(bool enable, const std::string& taskName,
                              const std::string& exePath) {
  // /TR takes a whole command line, so the path carries its own quotes, which quoteArgument then
  // escapes. With /F, creating replaces a task of the same name and deleting asks for no
  // confirmation.
  std::vector<std::string> argv =
      enable ? std::vector<std::string>{"schtasks", "/Create",
                                        "/SC",      "HOURLY",
                                        "/MO",      "4",
                                        "/TN",      taskName,
                                        "/TR",      "\"" + exePath + "\" --update-only",
                                        "/F"}
             : std::vector<std::string>{"schtasks", "/Delete", "/TN", taskName, "/F"};
  auto run = runCommand(argv);
  if (!run) return fail(run.error());
  if (run->exitCode != 0) return fail("exit status " + std::to_string(run->exitCode));
  return {};
}

std::string protectSecret(std::string_view plain) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"Orvanta API key", nullptr, nullptr, nullptr, 0, &out)) {
    return std::string(plain);
  }
  // The encrypted bytes may include zeros, so the copy goes by cbData. The system allocated the
  // buffer, and it is freed once copied.
  std::string stored(reinterpret_cast<char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return stored;
}

std::string unprotectSecret(std::string_view stored) {
  DATA_BLOB in{static_cast<DWORD>(stored.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(stored.data()))};
  DATA_BLOB out{};
  // A key file of an earlier version holds the key as plain text.
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) {
    return std::string(stored);
  }
  std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return plain;
}

namespace {

// Console close, Ctrl+C and Ctrl+Break wake the waiting thread; the handler
// then blocks, so the process stays until that thread has shut down.
HANDLE stopEvent() {
  // Manual reset, initially unset: once set it stays set, so a wait that starts after the console
  // event still returns at once.
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI onConsoleControl(DWORD) {
  SetEvent(stopEvent());
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void configureAllocator(char**) {}

void returnFreedMemory() {}

void holdStopSignals() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

std::string waitForStopSignal() {
  WaitForSingleObject(stopEvent(), INFINITE);
  return "console close";
}

}  // namespace orvanta::platform

#endif
