/*
 * Answers the job questions without doing anything: breaking away is always possible, and no
 * tree-kill command exists.
 */
#include "platform/job.h"

namespace tavrin::platform {

void create_kill_on_close_job() {}

bool can_break_away() { return true; }

std::optional<Command> tree_kill_command(std::uint32_t /*process_id*/) { return std::nullopt; }

}  // namespace tavrin::platform
