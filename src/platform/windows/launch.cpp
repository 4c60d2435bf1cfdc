#include "platform/launch.h"

#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

/// Explorer lies in the Windows folder itself, where no search has to find it.
Path explorer() { return fetch_path(GetWindowsDirectoryW) / "explorer.exe"; }

}  // namespace

void reveal_in_explorer(const Path& folder, BreakawayReport report) {
  spawn_with_breakaway({.program = explorer(), .args = {folder.string()}, .hide_window = false},
                       report)
      .detach();
}

void reveal_file_in_explorer(const Path& file, BreakawayReport report) {
  // Explorer does not recognise its option inside quotes, and its exit code means nothing.
  const std::string select = fmt::format("/select,\"{}\"", file);
  spawn_with_breakaway({.program = explorer(), .args = {select}, .raw_args = true}, report).wait();
}

void open_url(FixedUrl url, BreakawayReport report) {
  // The empty argument is the window title, for which `start` would take a quoted link.
  spawn_with_breakaway({.program = "cmd", .args = {"/c", "start", "", std::string(url.text)}},
                       report)
      .detach();
}

void open_url_with_handler(std::string_view url, BreakawayReport report) {
  spawn_with_breakaway(
      {.program = "rundll32", .args = {"url.dll,FileProtocolHandler", std::string(url)}}, report)
      .detach();
}

}  // namespace tavrin::platform
