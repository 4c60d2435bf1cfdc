#include "platform/port_owner.h"

#include <span>
#include <vector>

#include "platform/windows/win32.h"

// After windows.h, which they need.
#include <winsock2.h>

#include <iphlpapi.h>

namespace tavrin::platform {
namespace {

bool in_other_session(DWORD process_id) {
  DWORD ours = 0;
  DWORD theirs = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &ours)) return false;
  // Only the processes of another account are closed to us.
  if (!ProcessIdToSessionId(process_id, &theirs)) return GetLastError() == ERROR_ACCESS_DENIED;
  return theirs != ours;
}

}  // namespace

std::optional<PortListener> find_port_listener(std::uint16_t port) {
  std::vector<std::byte> table;
  DWORD size = 0;
  DWORD status = ERROR_INSUFFICIENT_BUFFER;
  while (status == ERROR_INSUFFICIENT_BUFFER) {
    table.resize(size);
    status =
        GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
  }
  // Without the table a refusal can only be taken at its word.
  if (status != NO_ERROR) return PortListener{};

  const auto* listeners = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
  for (const MIB_TCPROW_OWNER_PID& row : std::span(listeners->table, listeners->dwNumEntries)) {
    const bool on_loopback = row.dwLocalAddr == htonl(INADDR_LOOPBACK) || row.dwLocalAddr == 0;
    if (on_loopback && ntohs(static_cast<u_short>(row.dwLocalPort)) == port) {
      return PortListener{.in_other_session = in_other_session(row.dwOwningPid)};
    }
  }
  return std::nullopt;
}

}  // namespace tavrin::platform
