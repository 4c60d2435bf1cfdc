#pragma once

#include <string_view>

#include "async/task.h"
#include "base/time.h"
#include "gui/menubar/model.h"

// Whether Codex is signed in inside the sandbox: the check that `check-codex` makes and prints, and
// how the tray reads what it printed.
namespace tavrin::gui {

/// It only reads a file, so a longer silence means that it hangs.
inline constexpr std::chrono::seconds codex_answer_limit = 20s;

/// The whole check, from opening the session to that answer: a host that accepts the link and then
/// says nothing ends it too.
inline constexpr std::chrono::seconds codex_check_limit = 60s;

/// Runs `codex login status` in the running workspace. `SignedIn`, `SignedOut` or `TimedOut`;
/// throws an `Error` when it cannot ask.
Task<CodexState> ask_codex();

/// The line that `check-codex` prints for a verdict of `ask_codex`.
std::string_view codex_verdict_line(CodexState verdict);

/// The verdict of a `check-codex` from its exit and its output.
CodexState read_codex_verdict(bool succeeded, std::string_view output);

}  // namespace tavrin::gui
