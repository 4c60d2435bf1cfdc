#pragma once

#include <cstdint>
#include <optional>

#include "platform/process.h"

namespace tavrin::platform {

/// From now on every `Lifetime::Attached` descendant ends when this process does, however it ends.
/// Linux needs no job for that. Throws an `IoError`.
void create_kill_on_close_job();

/// Whether a child can be started as `Lifetime::Independent`. Throws an `IoError` if this process
/// may be in a job whose limits cannot be read.
bool can_break_away();

/// The command that kills a process with its descendants. None on Linux, where they follow it.
std::optional<Command> tree_kill_command(std::uint32_t process_id);

}  // namespace tavrin::platform
