// Lets a Windows program under Wine run a Linux one. Copied as NAME.exe, it runs the script NAME.sh
// beside it and passes on its arguments, environment, three streams and exit status.
//
// Wine gives a Windows parent no pipes or exit status of a Linux child, so this program makes the
// Linux system calls itself, which Wine allows.

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/windows/win32.h"

namespace {

using namespace tavrin;

// System call numbers of Linux on x86-64.
enum class Call : std::int64_t {
  Read = 0,
  Write = 1,
  Close = 3,
  SignalAction = 13,
  SignalMask = 14,
  Pipe = 22,
  Dup2 = 33,
  Fork = 57,
  Exec = 59,
  Wait = 61,
  ChangeDirectory = 80,
  Prctl = 157,
  Exit = 231,
  CloseRange = 436,
};

// The kernel returns an error as its negated number; this one is EINTR.
constexpr std::int64_t interrupted = -4;
constexpr int parent_death_signal = 1;
constexpr int kill_signal = 9;
constexpr int set_mask = 2;

// Converts implicitly, so that call() takes numbers and pointers alike. Without the int
// constructor a literal 0 would be ambiguous between a number and a null pointer.
struct Word {
  Word(std::int64_t number = 0) : value(number) {}
  Word(int number) : value(number) {}
  Word(const void* pointer) : value(reinterpret_cast<std::int64_t>(pointer)) {}
  std::int64_t value;
};

// Returns the kernel's result as it is, negative on failure, and repeats a call that a signal
// interrupted. The fourth argument belongs in r10, which has no constraint letter, hence the move;
// the instruction itself overwrites rcx and r11.
std::int64_t call(Call number, Word a = {}, Word b = {}, Word c = {}, Word d = {}) {
  std::int64_t result = 0;
  do {
    asm volatile("mov %5, %%r10; syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a.value), "S"(b.value), "d"(c.value), "r"(d.value)
                 : "rcx", "r10", "r11", "memory");
  } while (result == interrupted);
  return result;
}

std::string linux_path(const Path& path) {
  using Convert = char* (*)(const wchar_t*);
  const auto address = GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
  return reinterpret_cast<Convert>(reinterpret_cast<void*>(address))(
      platform::to_wide(path.string()).c_str());
}

// The block is a row of null-terminated strings closed by an empty one, so each step goes one past
// the terminator.
std::vector<std::string> environment() {
  std::vector<std::string> entries;
  for (std::wstring_view entry = GetEnvironmentStringsW(); !entry.empty();
       entry = entry.end() + 1) {
    entries.push_back(platform::to_utf8(entry));
  }
  return entries;
}

// The pointers borrow from `texts`, which must stay alive and unchanged; the null at the end is
// what execve stops at.
std::vector<const char*> c_strings(const std::vector<std::string>& texts) {
  std::vector<const char*> pointers;
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  pointers.push_back(nullptr);
  return pointers;
}

void copy_input(int pipe) {
  std::vector<char> buffer(256 * 1024);
  DWORD size = 0;
  std::int64_t written = 0;
  while (written >= 0 &&
         ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer.data(), buffer.size(), &size, nullptr) &&
         size > 0) {
    // A pipe may take only part: if 60 of 100 bytes go, the next call sends 40 from offset 60. A
    // negative result ends both loops.
    for (std::int64_t done = 0; done < size && written >= 0; done += written) {
      written = call(Call::Write, pipe, buffer.data() + done, size - done);
    }
  }
  // Gives the child the end of its input.
  call(Call::Close, pipe);
}

void copy_output(int pipe, DWORD stream) {
  std::vector<char> buffer(256 * 1024);
  DWORD written = 0;
  while (true) {
    // Gives 0 only when every copy of the pipe's write end is closed.
    const std::int64_t size = call(Call::Read, pipe, buffer.data(), std::ssize(buffer));
    if (size <= 0 || !WriteFile(GetStdHandle(stream), buffer.data(), size, &written, nullptr))
      break;
  }
  call(Call::Close, pipe);
  CloseHandle(GetStdHandle(stream));
}

// Ignored signals and the mask outlive an exec, so the script would otherwise start with this
// process's own. The four zero words are a kernel sigaction with the default handler, no flags and
// an empty mask; 8 is the mask's size in bytes.
void reset_signals() {
  const std::array<std::int64_t, 4> zeros{};
  for (int signal = 1; signal < 32; ++signal) call(Call::SignalAction, signal, &zeros, 0, 8);
  call(Call::SignalMask, set_mask, &zeros, 0, 8);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = platform::start_process(argc, argv);
  args[0] = linux_path(platform::executable_path().with_extension(".sh"));
  const std::string directory = linux_path(platform::current_dir());
  const std::vector<std::string> variables = environment();
  // Built before the fork: the child has only the forking thread, and a lock that another thread
  // held, such as the allocator's, would never be released there.
  const auto child_argv = c_strings(args);
  const auto child_envp = c_strings(variables);

  std::array<std::array<int, 2>, 3> pipes{};
  for (auto& pipe : pipes) call(Call::Pipe, pipe.data());
  const std::array child_ends{pipes[0][0], pipes[1][1], pipes[2][1]};

  // From the main thread, whose end then kills the child.
  const std::int64_t child = call(Call::Fork);
  if (child == 0) {
    call(Call::Prctl, parent_death_signal, kill_signal);
    reset_signals();
    for (int i = 0; i < 3; ++i) call(Call::Dup2, child_ends[i], i);
    // Closes everything above the three streams. If the child kept the write end of its own input
    // pipe, it would never see that input end.
    call(Call::CloseRange, 3, -1, 0);
    call(Call::ChangeDirectory, directory.c_str());
    call(Call::Exec, child_argv[0], child_argv.data(), child_envp.data());
    // Reached only if the exec failed; 127 is what shells report for a command they cannot find.
    call(Call::Exit, 127);
  }
  // With these write ends still open here, the output threads would never read an end and the
  // joins would hang.
  for (const int end : child_ends) call(Call::Close, end);

  std::thread(copy_input, pipes[0][1]).detach();
  std::thread output(copy_output, pipes[1][0], STD_OUTPUT_HANDLE);
  std::thread error(copy_output, pipes[2][0], STD_ERROR_HANDLE);
  int status = 0;
  call(Call::Wait, child, &status, 0, 0);
  output.join();
  error.join();
  // The low seven bits hold the signal that ended the child, the next byte its exit status: 0x0300
  // gives 3, and signal 9 gives 137, as in a shell.
  const int signal = status & 0x7F;
  // Ends the process even while the detached input thread is still blocked in a read.
  TerminateProcess(GetCurrentProcess(), signal != 0 ? 128 + signal : status >> 8 & 0xFF);
}
