#include "platform/launch.h"

namespace tavrin::platform {

void reveal_in_explorer(const Path& folder, BreakawayReport report) {
  open_url_with_handler(folder.string(), report);
}

// xdg-open can select nothing, and may last as long as the file manager that it starts.
void reveal_file_in_explorer(const Path& file, BreakawayReport report) {
  reveal_in_explorer(file.parent_path(), report);
}

void open_url(FixedUrl url, BreakawayReport report) { open_url_with_handler(url.text, report); }

void open_url_with_handler(std::string_view url, BreakawayReport report) {
  spawn_with_breakaway({.program = "xdg-open", .args = {std::string(url)}}, report).detach();
}

}  // namespace tavrin::platform
