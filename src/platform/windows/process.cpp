#include "platform/process.h"

#include <algorithm>
#include <array>

#include "base/scope.h"
#include "base/text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

// One window of a link stream fits, so a busy carrier takes it in one write.
constexpr DWORD pipe_capacity = 256 * 1024;

// Termination is asynchronous, and until it is over the child's files cannot be deleted.
constexpr DWORD termination_limit_ms = 1000;

Handle duplicate(HANDLE handle, bool inheritable) {
  HANDLE copy = nullptr;
  check(DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, inheritable,
                        DUPLICATE_SAME_ACCESS));
  return Handle::checked(copy);
}

Handle open_inheritable(const std::wstring& name, DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return Handle::checked(CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr));
}

/// Returns the child's end. The pipe is a named one because only those can be overlapped.
Handle open_stream(Stdio stdio, DWORD stream, Handle& ours) {
  const HANDLE own = GetStdHandle(stream);
  if (stdio == Stdio::Inherit && own && own != INVALID_HANDLE_VALUE) return duplicate(own, true);
  if (stdio != Stdio::Pipe) return open_inheritable(L"NUL", GENERIC_READ | GENERIC_WRITE);

  const bool to_child = stream == STD_INPUT_HANDLE;
  const std::wstring name = to_wide(R"(\\.\pipe\tavrin-)" + encode_hex(random_bytes(16)));
  ours = Handle::checked(CreateNamedPipeW(name.c_str(),
                                          (to_child ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND) |
                                              FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                          PIPE_TYPE_BYTE | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                          pipe_capacity, pipe_capacity, 0, nullptr));
  return open_inheritable(
      name, to_child ? GENERIC_READ | FILE_WRITE_ATTRIBUTES : GENERIC_WRITE | FILE_READ_ATTRIBUTES);
}

std::wstring command_line(const Path& program, const Command& command) {
  std::string line = fmt::format("\"{}\"", program);
  for (const std::string& arg : command.args) {
    line += ' ' + (command.raw_args ? arg : quote_argument(arg));
  }
  if (line.contains('\0')) throw os_error(ERROR_INVALID_PARAMETER);
  return to_wide(line);
}

std::wstring environment_block(const Command& command) {
  const auto ignoring_case = [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  };
  std::map<std::wstring, std::wstring, decltype(ignoring_case)> variables;

  wchar_t* own = check(GetEnvironmentStringsW());
  const ScopeExit release([&] { FreeEnvironmentStringsW(own); });
  for (std::wstring_view entry = own; !entry.empty(); entry = entry.end() + 1) {
    const std::size_t equals = entry.find(L'=', 1);  // A name may begin with one.
    if (equals != entry.npos) variables.emplace(entry.substr(0, equals), entry.substr(equals + 1));
  }
  for (const auto& [name, value] : command.env) {
    variables.erase(to_wide(name));
    if (value) variables.emplace(to_wide(name), to_wide(*value));
  }

  std::wstring block;
  for (const auto& [name, value] : variables) {
    block += name;
    block += L'=';
    block += value;
    block += L'\0';
  }
  return block += L'\0';
}

/// Start-up information by which the child inherits its three streams and no other handle.
class Startup {
 public:
  explicit Startup(const std::array<Handle, 3>& streams)
      : handles_{streams[0].get(), streams[1].get(), streams[2].get()} {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    check(InitializeProcThreadAttributeList(list, 1, 0, &size));
    list_.reset(list);
    check(UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    sizeof handles_, nullptr, nullptr));
    info_ = {.StartupInfo = {.cb = sizeof info_,
                             .dwFlags = STARTF_USESTDHANDLES,
                             .hStdInput = handles_[0],
                             .hStdOutput = handles_[1],
                             .hStdError = handles_[2]},
             .lpAttributeList = list};
  }

  STARTUPINFOW* get() { return &info_.StartupInfo; }

 private:
  std::array<HANDLE, 3> handles_;
  std::vector<std::byte> storage_;
  std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, decltype(&DeleteProcThreadAttributeList)> list_{
      nullptr, DeleteProcThreadAttributeList};
  STARTUPINFOEXW info_{};
};

/// Git Bash and Cygwin put their own OpenSSH on `PATH`, which reads our paths as POSIX ones and
/// cannot reach the system's agent.
bool holds_posix_runtime(const Path& directory) {
  return file_exists(directory / "msys-2.0.dll") || file_exists(directory / "cygwin1.dll");
}

/// Whether two spellings name one folder, as the file system compares names.
bool same_folder(const Path& a, const Path& b) {
  const auto spelling = [](const Path& folder) {
    std::string text = folder.lexically_normal().string();
    while (text.ends_with('\\')) text.pop_back();
    return to_wide(text);
  };
  return CompareStringOrdinal(spelling(a).c_str(), -1, spelling(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool is_own_program(const Path& name) {
  const std::wstring wide = to_wide(name.string());
  return std::ranges::any_of(std::array{L"tavrin.exe", L"tavrinw.exe"}, [&](const wchar_t* own) {
    return CompareStringOrdinal(wide.c_str(), -1, own, -1, TRUE) == CSTR_EQUAL;
  });
}

/// The system's own folders come first, with its OpenSSH and Windows PowerShell, and then what
/// `PATH` names. Our own folder is searched for our own programs alone: users run us from
/// Downloads, where anything may lie beside us.
std::vector<Path> search_directories(const Path& name) {
  const Path own = executable_path().parent_path();
  const Path system = fetch_path(GetSystemDirectoryW);
  std::vector<Path> directories{system, system / "OpenSSH", system / "WindowsPowerShell" / "v1.0",
                                fetch_path(GetWindowsDirectoryW)};
  if (is_own_program(name)) directories.insert(directories.begin(), own);
  const std::string search_path = replace_all(get_env("PATH").value_or(""), "\"", "");
  for (const Path directory : split(search_path, ';')) {
    if (directory.is_absolute() && !holds_posix_runtime(directory) &&
        !same_folder(directory, own)) {
      directories.push_back(directory);
    }
  }
  return directories;
}

}  // namespace

Path find_program(const Path& program) {
  if (!program.parent_path().empty()) return program;
  const Path name = program.extension().empty() ? program.with_suffix(".exe") : program;
  for (const Path& directory : search_directories(name)) {
    if (file_exists(directory / name)) return directory / name;
  }
  throw os_error(ERROR_FILE_NOT_FOUND);
}

Process::Process(const Command& command) {
  const Path program = find_program(command.program);
  std::wstring line = command_line(program, command);
  std::wstring environment = environment_block(command);
  const std::array streams{open_stream(command.input, STD_INPUT_HANDLE, pipes_.input),
                           open_stream(command.output, STD_OUTPUT_HANDLE, pipes_.output),
                           open_stream(command.error, STD_ERROR_HANDLE, pipes_.error)};
  Startup startup(streams);

  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT;
  // Without a console of ours to share, a console program would open a window of its own. A
  // console need not have a window (a headless host has none), and then the child shares it.
  if (command.hide_window || GetConsoleCP() == 0) flags |= CREATE_NO_WINDOW;
  if (command.lifetime == Lifetime::Independent) flags |= CREATE_BREAKAWAY_FROM_JOB;
  // A console sends Ctrl-C to every process attached to it. The first process of a new group starts
  // with Ctrl-C ignored, and its children inherit that. (A hidden child has a console of its own.)
  if (command.deaf_to_terminal) flags |= CREATE_NEW_PROCESS_GROUP;

  PROCESS_INFORMATION created{};
  check(CreateProcessW(to_wide(program.string()).c_str(), line.data(), nullptr, nullptr, TRUE,
                       flags, environment.data(), nullptr, startup.get(), &created));
  CloseHandle(created.hThread);
  handle_ = Handle::checked(created.hProcess);
  id_ = created.dwProcessId;
}

Process::~Process() {
  if (!handle_ || status_) return;
  kill();
  WaitForSingleObject(handle_.get(), termination_limit_ms);
}

Handle Process::exit_notifier() const { return duplicate(handle_.get(), false); }

std::optional<ExitStatus> Process::collect(Block block) {
  const DWORD limit = block == Block::Yes ? INFINITE : 0;
  if (!status_ && WaitForSingleObject(handle_.get(), limit) != WAIT_TIMEOUT) {
    DWORD code = 0;
    check(GetExitCodeProcess(handle_.get(), &code));
    status_ = ExitStatus{.code = static_cast<int>(code)};
  }
  return status_;
}

void Process::kill() noexcept {
  if (handle_ && !status_) TerminateProcess(handle_.get(), 1);
}

void Process::detach() && { handle_ = {}; }

}  // namespace tavrin::platform
