/*
 * Prints the result of a workspace command either as the JSON object that the caller built or as a
 * text made here. The printers for a ready, stopped or destroyed container differ only in that
 * text and all end in `print_result`. `confirm_destroy` stands apart: it runs before the deed and
 * writes its warning to stderr, so stdout still carries nothing but the result.
 */
#include "cli/print/results.h"

#include "async/terminal.h"
#include "base/json.h"
#include "config/ssh_config.h"
#include "platform/console.h"
#include "sandbox/select/candidate.h"

namespace tavrin::cli {

void print_result(bool json, const Json& object, std::string_view text) {
  // Passed as an argument, not as the format string, since the braces of a JSON object would
  // otherwise be read as placeholders.
  platform::out_line("{}", json ? to_pretty_json(object) : text);
}

std::string container_summary(std::string_view heading, std::string_view id, std::string_view name,
                              std::string_view principal, std::string_view state) {
  return fmt::format(
      "\n{}\n"
      "  id:        {}\n"
      "  name:      {}\n"
      "  principal: {}\n"
      "  state:     {}",
      heading, id, name, principal, state);
}

void print_container_ready(bool json, const Json& object,
                           const sandbox::ReadyContainer& container) {
  const std::string summary =
      container_summary("container ready", container.container_id, container.container_name,
                        container.principal, state_name(container.state));
  print_result(json, object,
               fmt::format("{}\n\n"
                           "Next: run `tavrin bridge` in another terminal, then connect via\n"
                           "`ssh {}` (or point Claude Code Desktop at the same alias).",
                           summary, config::bridge_alias));
}

// `was_running` changes only the wording: a container that had already stopped is reported as
// "already stopped: name (id)", not as an error.
void print_stopped(bool json, const Json& object, const sandbox::WorkspaceContainer& container,
                   bool was_running) {
  print_result(json, object,
               fmt::format("{} {} ({})", was_running ? "stopped" : "already stopped:",
                           container.name, container.id));
}

void print_destroyed(bool json, const Json& object, const sandbox::WorkspaceContainer& container) {
  print_result(json, object, fmt::format("destroyed {} ({})", container.name, container.id));
}

// Takes the container by value, so the coroutine owns its copy while it waits for the answer.
Task<bool> confirm_destroy(sandbox::WorkspaceContainer container) {
  using platform::err_line;
  err_line("\nThis will DESTROY workspace {} ({}) and its writable layer.",
           container_label(container), container.name);
  // An adopted workspace may hold work that did not begin with tavrin, so its origin is pointed
  // out before the question.
  if (!container.tavrin_created) {
    err_line("tavrin did not create this workspace — it was adopted with `tavrin bless`.");
  }
  err_line("Anything not committed or copied out is lost.");
  co_return co_await async::confirm("Continue? [y/N] ");
}

}  // namespace tavrin::cli
