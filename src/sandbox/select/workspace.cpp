#include "sandbox/select/workspace.h"

#include "async/terminal.h"
#include "base/text.h"
#include "config/state_file.h"
#include "platform/console.h"
#include "sandbox/remote/probes.h"
#include "sandbox/select/candidate.h"

namespace tavrin::sandbox {
namespace {

Task<WorkspaceContainer> prompt_for_container(Candidates candidates) {
  if (!platform::is_terminal(platform::StandardStream::Input)) {
    throw SelectError(
        SelectErrorKind::NoTerminal,
        list_candidates("cannot choose a workspace without a terminal — re-run with an "
                        "explicit id (`tavrin bless <id>`), one of:",
                        candidates));
  }
  platform::err_line("Multiple containers available — choose one to bless:");
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    platform::err_line("  {}) {}", i + 1, describe_candidate(candidates[i]));
  }
  platform::write_err(fmt::format("Selection [1-{}]: ", candidates.size()));

  const std::string line = (co_await async::read_input_line()).value_or("");
  std::string_view answer = trim(line);
  if (answer.starts_with('+')) answer.remove_prefix(1);
  const std::size_t number = parse_decimal<std::size_t>(answer).value_or(0);
  if (number < 1 || number > candidates.size()) {
    throw SelectError(SelectErrorKind::InvalidSelection, "invalid selection");
  }
  co_return candidates[number - 1];
}

Task<WorkspaceContainer> choose(Candidates candidates, std::optional<std::string> selector) {
  if (candidates.empty()) throw no_containers();
  if (selector) co_return match_selector(candidates, *selector);
  if (candidates.size() == 1 && candidates.front().tavrin_created) co_return candidates.front();
  co_return co_await prompt_for_container(candidates);
}

}  // namespace

Task<WorkspaceResolution> resolve_workspace(RemoteSession& session, Path config_dir) {
  const auto blessed = config::load_blessed_workspace(config_dir);
  auto resolution = pick_workspace(co_await list_workspace_containers(session), blessed);
  if (const auto& active = resolution.active) {
    session.remember_managed_name(active->id, active->managed_name);
  }
  co_return resolution;
}

Task<WorkspaceContainer> require_running_workspace(RemoteSession& session, Path config_dir) {
  const auto [kind, active, candidates] = co_await resolve_workspace(session, config_dir);
  if (candidates.empty()) throw no_containers();
  if (!active) {
    throw SelectError(
        SelectErrorKind::NoActiveWorkspace,
        list_candidates("no active workspace — run `tavrin bless` to choose one of:", candidates));
  }
  if (active->state != ContainerState::Running) {
    throw SelectError(
        SelectErrorKind::NotRunning,
        fmt::format("container {} is not running (state: {}) — run `tavrin up` to start it",
                    active->name, state_word(active->state)));
  }
  co_return *active;
}

Task<> bless_selector(RemoteSession& session, Path config_dir, std::string selector) {
  const auto candidates = co_await list_workspace_containers(session);
  try {
    selector = unique_selector(candidates, match_selector(candidates, selector));
  } catch (const SelectError&) {
    // The host may not list a new container yet.
  }
  co_await config::save_blessed_workspace(config_dir, selector);
}

Task<WorkspaceContainer> choose_and_bless(RemoteSession& session, Path config_dir,
                                          std::optional<std::string> selector) {
  const auto candidates = co_await list_workspace_containers(session);
  WorkspaceContainer chosen = co_await choose(candidates, std::move(selector));
  co_await config::save_blessed_workspace(config_dir, unique_selector(candidates, chosen));
  co_return chosen;
}

}  // namespace tavrin::sandbox
