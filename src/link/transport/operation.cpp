#include "link/transport/operation.h"

#include "base/overloaded.h"

namespace tavrin::link {
namespace {

constexpr std::size_t max_unread_progress = 64;
constexpr std::size_t max_unread_progress_bytes = 1 << 20;

/// What a message takes in memory, near enough: its texts count, and its numbers are small.
std::size_t size_in_memory(const proto::OperationProgress& progress) {
  std::size_t size = sizeof progress + progress.phase.size() + progress.msg.size() +
                     progress.container_id.size() + progress.workspace_id.size() +
                     progress.log_chunk.value.size();
  for (const std::string& warning : progress.warnings) size += sizeof(std::string) + warning.size();
  return size;
}

Terminal terminal_from_result(proto::OperationResult result) {
  return std::visit(
      Overloaded{
          [](proto::Bytes& ok) -> Terminal { return std::move(ok.value); },
          [](proto::Status& status) -> Terminal { return std::unexpected(std::move(status)); },
          [](std::monostate) -> Terminal {
            return std::unexpected(proto::Status{proto::StatusCode::Internal, "empty_outcome",
                                                 "OperationResult had no outcome"});
          },
      },
      result.outcome);
}

}  // namespace

proto::Status link_lost_status() {
  return transport_lost_status("link transport closed before the operation terminated");
}

Task<Terminal> OperationHandle::wait_terminal() {
  if (!ended_) {
    if (auto terminal = co_await terminal_.receive()) ended_ = std::move(terminal);
  }
  co_return ended_.value_or(std::unexpected(link_lost_status()));
}

Task<std::optional<proto::OperationProgress>> OperationHandle::next_progress() {
  auto progress = co_await progress_.receive();
  if (progress) *unread_bytes_ -= size_in_memory(*progress);
  co_return progress;
}

OperationHandle OperationTable::add(ProgressUse use) {
  auto progress = async::make_channel<proto::OperationProgress>(max_unread_progress);
  auto terminal = async::make_one_shot<Terminal>();
  auto unread_bytes = std::make_shared<std::size_t>(0);
  OperationEntry entry{.unread_bytes = unread_bytes, .terminal = std::move(terminal.sender)};
  if (use == ProgressUse::Read) entry.progress = std::move(progress.sender);
  entries_.emplace(next_id_, std::move(entry));
  return {next_id_++, std::move(progress.receiver), std::move(unread_bytes),
          std::move(terminal.receiver)};
}

void OperationTable::on_progress(proto::OperationProgress progress) {
  const auto entry = entries_.find(progress.operation_id);
  if (entry == entries_.end() || !entry->second.progress) return;
  std::size_t& unread = *entry->second.unread_bytes;
  const std::size_t size = size_in_memory(progress);
  if (unread > 0 && unread + size > max_unread_progress_bytes) return;
  if (entry->second.progress->try_send(std::move(progress))) unread += size;
}

void OperationTable::on_result(proto::OperationResult result) {
  if (const auto entry = entries_.extract(result.operation_id)) {
    entry.mapped().terminal.try_send(terminal_from_result(std::move(result)));
  }
}

// A terminal sender that goes without a word reads as the loss of the link.
void OperationTable::on_link_end() { entries_.clear(); }

}  // namespace tavrin::link
