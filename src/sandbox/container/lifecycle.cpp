/*
 * Runs the container verbs on the host and decides when a container is started, adopted or
 * created. `create_or_adopt_container` lists what the host has, and hands a single container of
 * ours to `ensure_container_running` or else runs `up`. Failures of start and `up` become
 * `ContainerError`s, while those of listing, stop and destroy pass through as they are.
 */
#include "sandbox/container/lifecycle.h"

#include <algorithm>

#include "base/text.h"
#include "link/verbs/dispatch.h"
#include "platform/random.h"

namespace tavrin::sandbox {
namespace {

using enum ContainerErrorKind;

constexpr auto principal_label = "tavrin.principal";
constexpr auto catalog_source = "catalog:ubuntu-vorandel";
constexpr std::size_t longest_name = 40;
constexpr std::size_t suffix_length = 8;

/// Every outcome but "error" is a success, also one that we do not know.
template <std::derived_from<link::Verb> LifecycleVerb>
Task<> run_lifecycle_verb(RemoteSession& session, LifecycleVerb verb) {
  // Both awaits go through `with_remote_errors`, because `start_container` catches `RemoteError`
  // alone.
  link::VerbStream stream = co_await with_remote_errors(link::run_verb(session.link(), verb));
  const auto result = link::lifecycle_single_with_outcome(
      co_await with_remote_errors(link::await_lifecycle_result(std::move(stream))));
  // A verb can run to its end and still report failure, which shows only in its outcome.
  if (result.outcome == link::LifecycleOutcome::Error) {
    throw RemoteError(RemoteErrorKind::Stub,
                      fmt::format(R"(bouncer `{}` reported the outcome "error")", verb.name()));
  }
}

Task<> start_container(RemoteSession& session, std::string container_id) {
  try {
    // The id is copied, not moved, since the handler below still quotes it.
    co_await run_lifecycle_verb(session, link::StartVerb({.id = container_id}));
  } catch (const RemoteError& error) {
    throw ContainerError(
        StartFailed, fmt::format("`docker start` of container {} failed: {}", container_id, error));
  }
}

// Leaves the link's errors unwrapped. One `with_remote_errors` around this coroutine, in
// `create_workspace_container`, then covers both awaits.
Task<link::UpResult> run_up(RemoteSession& session, link::UpRequest request) {
  const link::UpVerb verb = link::up_verb_from_request(std::move(request));
  link::VerbStream stream = co_await link::run_verb(session.link(), verb);
  co_return co_await link::await_up_result(std::move(stream));
}

Task<ReadyContainer> create_workspace_container(RemoteSession& session, std::string principal) {
  // `container_name_for` lowers the case of the name but takes the suffix as it is, so that is
  // done here. The source gives a slug of 23 characters, and with the hyphen and 8 random ones the
  // name has 32.
  const std::string suffix = to_ascii_lower(platform::random_alphanumeric(suffix_length));
  link::UpRequest request{
      .labels = {{principal_label, principal}, {created_by_label, created_by_value}},
      .source = catalog_source,
      .workspace_id = container_name_for(catalog_source, suffix)};
  try {
    const auto created = co_await with_remote_errors(run_up(session, std::move(request)));
    // Provisioning addresses the container by this id, so an empty one is a failure. It is thrown
    // inside the try block so that it too ends as `UpFailed`.
    if (created.container_id.empty()) {
      throw RemoteError(RemoteErrorKind::UpMissingContainerId,
                        "bouncer `up` returned no container id");
    }
    co_return ReadyContainer{.container_id = created.container_id,
                             .container_name = without_leading_slashes(created.container_name),
                             .principal = principal};
  } catch (const RemoteError& error) {
    throw ContainerError(UpFailed,
                         fmt::format("`bouncer up` failed on the container host: {}", error));
  }
}

}  // namespace

std::string container_name_for(std::string_view name, std::string_view suffix) {
  std::string slug;
  // A run of other characters becomes one hyphen, and none is put at the start: "My  App!" gives
  // "my-app-", whose last hyphen is dropped below.
  for (const char c : to_ascii_lower(name)) {
    if (is_ascii_alnum(c)) {
      slug += c;
    } else if (!slug.empty() && !slug.ends_with('-')) {
      slug += '-';
    }
  }
  // A suffix of 8 leaves 40 - 9 = 31 characters for the slug. The inner minimum keeps the unsigned
  // subtraction from wrapping when the suffix is too long.
  const std::size_t room = longest_name - std::min(longest_name, suffix.size() + 1);
  slug.resize(std::min(slug.size(), room));
  // The cut may fall just behind a hyphen. Runs are already collapsed, so removing one is enough.
  if (slug.ends_with('-')) slug.pop_back();
  return fmt::format("{}-{}", slug.empty() ? "ws" : slug, suffix);
}

Task<ReadyContainer> ensure_container_running(RemoteSession& session, WorkspaceContainer container,
                                              std::string principal, Progress progress) {
  using enum ContainerState;
  // Goes by the state in the passed record and does not ask the host again. There is no default
  // case, so a compiler can warn when a new state is not handled.
  switch (container.state) {
    case Running:
      progress(fmt::format("[container] reusing running container {} ({})", container.id,
                           container.name));
      break;
    case Exited:
    case Created:
    // `parse_container_state` gives `Other` for a word it does not know. A start is tried then,
    // and the host decides whether it works.
    case Other:
      progress(fmt::format("[container] starting stopped container {} ({})", container.id,
                           container.name));
      co_await start_container(session, container.id);
      break;
    case Paused:
    case Restarting:
    case Removing:
    case Dead:
      throw ContainerError(
          Unresumable,
          fmt::format("found a container labeled {}={} in state {} (id {}); a plain start cannot "
                      "resume that. Remove or repair manually.",
                      principal_label, principal, state_name(container.state), container.id));
  }
  // `state` is left to its default, `Running`, which holds on both paths that get here.
  co_return ReadyContainer{
      .container_id = container.id, .container_name = container.name, .principal = principal};
}

Task<ReadyContainer> create_or_adopt_container(RemoteSession& session, std::string principal,
                                               Progress progress) {
  // Lists anew, since the caller's view may be out of date. Containers without our mark are
  // dropped from the list, and so neither adopted nor counted as ambiguous.
  auto ours = co_await list_workspace_containers(session);
  std::erase_if(ours, [](const WorkspaceContainer& each) { return !each.tavrin_created; });
  // With two or more of ours there is no rule for picking one, so the user has to clear them. One
  // is used, and none leads to `up`.
  if (ours.size() > 1) {
    throw ContainerError(Ambiguous,
                         fmt::format("ambiguous state: {} containers labeled {}={} exist on the "
                                     "host. Run `tavrin destroy` to reap them all before trying "
                                     "again.",
                                     ours.size(), principal_label, principal));
  }
  if (!ours.empty()) {
    co_return co_await ensure_container_running(session, ours.front(), principal, progress);
  }
  progress("[container] running `bouncer up` on the container host (this may take a minute)");
  co_return co_await create_workspace_container(session, principal);
}

Task<> stop_container(RemoteSession& session, std::string container_id) {
  co_await run_lifecycle_verb(session, link::StopVerb({.id = std::move(container_id)}));
}

Task<> destroy_container(RemoteSession& session, std::string container_id) {
  link::DestroyVerb verb({.id = std::move(container_id)});
  verb.force = true;
  co_await run_lifecycle_verb(session, std::move(verb));
}

}  // namespace tavrin::sandbox
