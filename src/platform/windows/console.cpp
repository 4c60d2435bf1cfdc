/*
 * Reads and writes the standard streams as UTF-8, whether they are a console, a pipe or a file. A
 * real console is given and gives UTF-16, which is converted here; other handles carry the bytes
 * as they are. Writes share one mutex across both output streams, so texts from several threads do
 * not mix.
 */
#include "platform/console.h"

#include <mutex>

#include "platform/terminal_pipe.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

HANDLE handle_of(StandardStream stream) {
  if (stream == StandardStream::Input) return GetStdHandle(STD_INPUT_HANDLE);
  return GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(StandardStream stream) {
  DWORD mode = 0;
  // The call succeeds only for a console's handle, so its result is the answer; the mode is not
  // used.
  return GetConsoleMode(handle_of(stream), &mode);
}

/// An MSYS or Cygwin terminal, such as mintty, hands its programs the two ends of named pipes,
/// and reads and writes UTF-8 there.
bool is_terminal_pipe(StandardStream stream) {
  const HANDLE pipe = handle_of(stream);
  if (GetFileType(pipe) != FILE_TYPE_PIPE) return false;
  struct {
    FILE_NAME_INFO info;
    // Room for the name, which runs on past the one character that `FILE_NAME_INFO` declares. Its
    // length is in bytes.
    wchar_t rest[MAX_PATH];
  } name{};
  if (!GetFileInformationByHandleEx(pipe, FileNameInfo, &name, sizeof name)) return false;
  return is_terminal_pipe_name(
      to_utf8(std::wstring_view(name.info.FileName, name.info.FileNameLength / sizeof(wchar_t))));
}

void write_console(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    check(WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    text.remove_prefix(written);
  }
}

void write_whole(StandardStream stream, std::string_view text) {
  static std::mutex mutex;
  const std::scoped_lock lock(mutex);
  // A failed write is dropped, so callers never learn of it.
  try {
    if (is_console(stream)) {
      write_console(handle_of(stream), to_wide(text));
    } else {
      write_all(handle_of(stream), text);
    }
  } catch (const IoError&) {
  }
}

/// Collects what `read_one` gives, up to a line feed.
template <typename Char>
std::optional<std::basic_string<Char>> read_line_with(auto read_one) {
  std::basic_string<Char> line;
  while (true) {
    Char unit = 0;
    DWORD count = 0;
    // One unit at a time, so that nothing after the line feed is taken from the stream.
    if (!read_one(handle_of(StandardStream::Input), &unit, 1, &count, nullptr)) {
      // A closed pipe or an invalid handle counts as the end of the input.
      check(GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_INVALID_HANDLE);
    }
    // A last line without a line feed is still returned; the next call then reports the end.
    if (count == 0 && line.empty()) return std::nullopt;
    if (count == 0 || unit == '\n') return line;
    line += unit;
  }
}

}  // namespace

bool is_terminal(StandardStream stream) { return is_console(stream) || is_terminal_pipe(stream); }

void write_out(std::string_view text) { write_whole(StandardStream::Output, text); }

void write_err(std::string_view text) { write_whole(StandardStream::Error, text); }

std::optional<std::string> read_input_line() {
  if (!is_console(StandardStream::Input)) return read_line_with<char>(ReadFile);
  const auto line = read_line_with<wchar_t>(ReadConsoleW);
  if (!line) return std::nullopt;
  return to_utf8(*line);
}

void detach_console() {
  // The system may hand the numbers of the console's handles out again.
  const auto forget = [](StandardStream stream, DWORD id) {
    // Redirected streams keep their handles. This must precede `FreeConsole`, after which a
    // console handle is no longer recognised.
    if (is_console(stream)) SetStdHandle(id, nullptr);
  };
  forget(StandardStream::Input, STD_INPUT_HANDLE);
  forget(StandardStream::Output, STD_OUTPUT_HANDLE);
  forget(StandardStream::Error, STD_ERROR_HANDLE);
  FreeConsole();
}

}  // namespace tavrin::platform
