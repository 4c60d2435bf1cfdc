#pragma once

#include <string_view>

#include "platform/process.h"

// Starts programs that may outlive this one. Everything here throws an `IoError`.
namespace tavrin::platform {

/// Told why a program has to stay in our job after all. `logging::log_breakaway` is one.
using BreakawayReport = void (*)(std::string_view event, const IoError& detail);

/// A link that is written in our source, and so is safe to hand to a shell.
struct FixedUrl {
  consteval FixedUrl(const char* literal) : text(literal) {}
  std::string_view text;
};

/// Outside our job if that is allowed, else within it. The caller detaches the process or waits.
Process spawn_with_breakaway(Command command, BreakawayReport report);

/// Opens a folder, such as the root of a drive.
void reveal_in_explorer(const Path& folder, BreakawayReport report);

/// Opens the file's folder with the file selected. Blocks until the launcher has ended.
void reveal_file_in_explorer(const Path& file, BreakawayReport report);

/// Opens a link of another application's own scheme.
void open_url(FixedUrl url, BreakawayReport report);

/// Opens any link. No shell sees it.
void open_url_with_handler(std::string_view url, BreakawayReport report);

}  // namespace tavrin::platform
