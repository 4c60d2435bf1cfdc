// Runs its arguments as a child whose standard streams are named pipes named as an MSYS terminal,
// such as mintty, names them, and relays its own streams to those pipes.

#include <thread>

#include "base/encoding.h"
#include "platform/environment.h"
#include "platform/handle.h"
#include "platform/random.h"
#include "platform/windows/win32.h"

namespace {

using namespace tavrin;
using namespace tavrin::platform;

constexpr DWORD capacity = 4096;

// Opens the client end of a pipe that exists already. It is inheritable, as the child can use it
// as a standard stream only then.
Handle pipe_end(const std::wstring& name, DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return Handle::checked(CreateFileW(name.c_str(), access, 0, &inherit, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Made with no security attributes, so the child does not inherit this end.
Handle server_end(const std::wstring& name, DWORD direction) {
  return Handle::checked(
      CreateNamedPipeW(name.c_str(), direction, PIPE_TYPE_BYTE, 1, capacity, capacity, 0, nullptr));
}

// Returns when a read fails or gives nothing, as at the end of the input.
void relay(HANDLE from, HANDLE to) {
  char buffer[capacity];
  DWORD size = 0;
  while (ReadFile(from, buffer, sizeof buffer, &size, nullptr) && size > 0) {
    write_all(to, {buffer, size});
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::start_process(argc, argv);
  const std::string prefix = R"(\\.\pipe\msys-)" + encode_hex(platform::random_bytes(8)) + "-pty0-";
  const std::wstring input_name = to_wide(prefix + "from-master");
  const std::wstring output_name = to_wide(prefix + "to-master");
  // Directions are seen from the server: it writes what the child reads as input. Both servers
  // must exist before the client ends are opened.
  const Handle input = server_end(input_name, PIPE_ACCESS_OUTBOUND);
  const Handle output = server_end(output_name, PIPE_ACCESS_INBOUND);
  // The attribute rights go beyond plain reading or writing: they let the child query or set the
  // state of its pipe ends.
  Handle child_input = pipe_end(input_name, GENERIC_READ | FILE_WRITE_ATTRIBUTES);
  Handle child_output = pipe_end(output_name, GENERIC_WRITE | FILE_READ_ATTRIBUTES);

  std::string line;
  for (std::size_t i = 1; i < args.size(); ++i) line += fmt::format("\"{}\" ", args[i]);
  // A variable of its own, because CreateProcessW may write into the command line it is given.
  std::wstring command_line = to_wide(line);
  STARTUPINFOW startup{.cb = sizeof startup,
                       .dwFlags = STARTF_USESTDHANDLES,
                       .hStdInput = child_input.get(),
                       .hStdOutput = child_output.get(),
                       .hStdError = child_output.get()};
  PROCESS_INFORMATION started{};
  check(CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &started));
  CloseHandle(started.hThread);
  // So that the output pipe ends with the child.
  child_input = Handle();
  child_output = Handle();
  const Handle child = Handle::checked(started.hProcess);

  // Detached, as it may still be blocked reading our input when the child has ended; returning
  // from main ends it.
  std::thread([&] { relay(GetStdHandle(STD_INPUT_HANDLE), input.get()); }).detach();
  // Whatever the child started may hold its end of the output pipe for longer.
  for (bool ended = false; !ended;) {
    // The wait comes before the draining, so the round that sees the child ended still relays what
    // it wrote last.
    ended = WaitForSingleObject(child.get(), 10) == WAIT_OBJECT_0;
    DWORD available = 0;
    // A plain read would block while another process keeps the pipe open. Peeking first means that
    // only bytes already there are asked for.
    while (PeekNamedPipe(output.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      std::string buffer(available, '\0');
      check(ReadFile(output.get(), buffer.data(), available, &available, nullptr));
      write_all(GetStdHandle(STD_OUTPUT_HANDLE), std::string_view(buffer).substr(0, available));
    }
  }
  DWORD status = 0;
  GetExitCodeProcess(child.get(), &status);
  return static_cast<int>(status);
}
