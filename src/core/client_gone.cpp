// Request::clientGone: whether the peer of an accepted connection has closed
// it. Looked up in the system's TCP table by the connection's two ports.

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/http.hpp"

#ifdef _WIN32
#include <iphlpapi.h>
#include <winsock2.h>
#endif

namespace orvanta {
namespace {

#ifdef _WIN32

// The connection's row in the IPv4 TCP table: gone unless still established.
std::optional<bool> connectionGone(int localPort, int remotePort) {
  ULONG size = 0;
  GetTcpTable(nullptr, &size, FALSE);
  std::string buffer(size, '\0');
  auto* table = reinterpret_cast<MIB_TCPTABLE*>(buffer.data());
  if (GetTcpTable(table, &size, FALSE) != NO_ERROR) return std::nullopt;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW& row = table->table[i];
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) != localPort ||
        ntohs(static_cast<u_short>(row.dwRemotePort)) != remotePort)
      continue;
    return row.dwState != MIB_TCP_STATE_ESTAB;
  }
  return true;
}

#else

constexpr unsigned kEstablished = 0x01;

// Searches one of the kernel's tables ("  0: 0100007F:1F90 0100007F:D2C4 01 ...").
// Nothing when the file cannot be read or holds no such connection.
std::optional<unsigned> connectionState(const char* path, int localPort, int remotePort) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    if (!(fields >> slot >> local >> remote >> state)) continue;
    auto portOf = [](const std::string& address) {
      const auto colon = address.rfind(':');
      return colon == std::string::npos ? -1 : std::stoi(address.substr(colon + 1), nullptr, 16);
    };
    if (portOf(local) == localPort && portOf(remote) == remotePort)
      return static_cast<unsigned>(std::stoul(state, nullptr, 16));
  }
  return std::nullopt;
}

std::optional<bool> connectionGone(int localPort, int remotePort) {
  bool readable = false;
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    if (std::ifstream(path)) readable = true;
    if (auto state = connectionState(path, localPort, remotePort)) return *state != kEstablished;
  }
  // Not listed any more: the connection was closed and reaped.
  if (readable) return true;
  return std::nullopt;
}

#endif

}  // namespace

bool Request::clientGone() const {
  if (localPort <= 0 || remotePort <= 0) return false;
  return connectionGone(localPort, remotePort).value_or(false);
}

}  // namespace orvanta
