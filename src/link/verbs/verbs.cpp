#include "link/verbs/verbs.h"

#include <algorithm>
#include <array>

namespace tavrin::link {
namespace {

template <typename Result>
Task<Result> run_verb(const LinkHandle& link, proto::Params params) {
  OperationHandle operation = co_await link.run_operation(std::move(params));
  const Terminal terminal = co_await operation.wait_terminal();
  if (!terminal)
    throw StubError::bouncer_status(terminal.error().wire_code, terminal.error().message);
  co_return decode_result<Result>(*terminal);
}

std::string container_state_word(std::int32_t state) {
  constexpr std::array words{"", "created", "running", "paused", "restarting", "exited", "dead"};
  return state >= 0 && state < std::ssize(words) ? words.at(state) : "";
}

LifecycleOutcome parse_lifecycle_outcome(std::string_view word) {
  // In the order of the enumeration, so that a word that is not found is `Unknown`.
  constexpr std::array words{"started", "stopped", "destroyed", "no_change", "error"};
  return static_cast<LifecycleOutcome>(std::ranges::find(words, word) - words.begin());
}

ListContainer to_record(proto::ListContainer entry) {
  Labels labels;
  for (proto::Label& label : entry.labels) labels[label.key] = std::move(label.value);
  return {.id = std::move(entry.id),
          .names = std::move(entry.name),
          .image = std::move(entry.image),
          .state = container_state_word(entry.state),
          .status = std::move(entry.status),
          .labels = std::move(labels)};
}

Task<LifecycleSingle> run_lifecycle_verb(const LinkHandle& link, proto::Params params) {
  auto result = co_await run_verb<proto::LifecycleResult>(link, std::move(params));
  co_return LifecycleSingle{.container_id = std::move(result.container_id),
                            .name = std::move(result.name),
                            .outcome = parse_lifecycle_outcome(result.outcome)};
}

}  // namespace

Task<std::vector<ListContainer>> list_containers(const LinkHandle& link) {
  auto result = co_await run_verb<proto::ListResult>(link, proto::ListParams{});
  std::vector<ListContainer> records;
  records.reserve(result.containers.size());
  for (auto& entry : result.containers) records.push_back(to_record(std::move(entry)));
  co_return records;
}

Task<proto::UpResult> up_container(const LinkHandle& link, proto::UpParams params) {
  return run_verb<proto::UpResult>(link, std::move(params));
}

Task<LifecycleSingle> start_container(const LinkHandle& link, proto::StartParams params) {
  return run_lifecycle_verb(link, std::move(params));
}

Task<LifecycleSingle> stop_container(const LinkHandle& link, proto::StopParams params) {
  return run_lifecycle_verb(link, std::move(params));
}

Task<LifecycleSingle> destroy_container(const LinkHandle& link, proto::DestroyParams params) {
  return run_lifecycle_verb(link, std::move(params));
}

}  // namespace tavrin::link
