#include "sandbox/select/resolve.h"

#include <functional>

#include "sandbox/select/candidate.h"

namespace tavrin::sandbox {
namespace {

using Matches = std::vector<const WorkspaceContainer*>;

constexpr std::size_t shortest_id_prefix = 12;

Matches all_that(Candidates candidates, auto holds) {
  Matches matches;
  for (const WorkspaceContainer& candidate : candidates) {
    if (holds(candidate)) matches.push_back(&candidate);
  }
  return matches;
}

Matches find_matches(Candidates candidates, std::string_view selector) {
  if (selector.empty()) return {};
  Matches exact = all_that(candidates, [&](const WorkspaceContainer& candidate) {
    return candidate.id == selector || container_label(candidate) == selector;
  });
  if (!exact.empty() || selector.size() < shortest_id_prefix) return exact;
  return all_that(candidates,
                  [&](const auto& candidate) { return candidate.id.starts_with(selector); });
}

SelectError ambiguous(std::string_view selector, const Matches& matches) {
  std::string text = fmt::format(
      "`{}` matches more than one container — pass a full container id, one of:", selector);
  for (const WorkspaceContainer* match : matches) {
    text += fmt::format("\n  - {}  ({}, {})", match->id, match->name, state_word(match->state));
  }
  return {SelectErrorKind::Ambiguous, text};
}

}  // namespace

SelectError no_containers() {
  return {SelectErrorKind::NoContainers, "no container found — run `tavrin up` to create one"};
}

const WorkspaceContainer& match_selector(Candidates candidates, std::string_view selector) {
  const Matches matches = find_matches(candidates, selector);
  if (matches.size() > 1) throw ambiguous(selector, matches);
  if (matches.empty()) {
    throw SelectError(SelectErrorKind::NoMatch,
                      fmt::format("no container matches `{}` — run `tavrin bless` with no argument "
                                  "to list candidates",
                                  selector));
  }
  return *matches.front();
}

std::string unique_selector(Candidates candidates, const WorkspaceContainer& container) {
  const std::string label = container_label(container);
  return find_matches(candidates, label).size() > 1 ? container.id : label;
}

WorkspaceResolution pick_workspace(std::vector<WorkspaceContainer> candidates,
                                   const std::optional<std::string>& blessed) {
  using enum WorkspaceResolution::Kind;
  Matches matches = find_matches(candidates, blessed.value_or(""));
  const auto kind = matches.empty() ? OnlyOne : Blessed;
  if (matches.empty())
    matches = all_that(candidates, std::mem_fn(&WorkspaceContainer::tavrin_created));
  if (matches.size() == 1) return {kind, *matches.front(), std::move(candidates)};
  return {candidates.empty() ? NoContainers : NeedsBless, std::nullopt, std::move(candidates)};
}

}  // namespace tavrin::sandbox
