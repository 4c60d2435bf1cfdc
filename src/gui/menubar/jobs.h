#pragma once

#include "async/event.h"
#include "gui/menubar/model.h"
#include "gui/runner/own_command.h"
#include "logging/setup.h"

// The tray's slow work. It runs on the runner's thread, and turns every failure into its result.
namespace tavrin::gui {

/// Both run a child of their own, which they ask to stop once `stopping` is set.
Task<StatusSnapshot> probe_status(Spawner spawner, const async::Event& stopping);
Task<CodexState> check_codex(Spawner spawner, const async::Event& stopping);

/// Exports the logs and shows the file. Gives what the user should be told, if anything.
Task<std::optional<std::string>> export_logs(logging::LogLocation logs);

/// Never ends: keeps the children's bearer warm and the log folder small.
Task<> keep_house();

}  // namespace tavrin::gui
