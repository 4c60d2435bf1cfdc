#include "link/transport/operation.h"

#include "base/overloaded.h"

namespace tavrin::link {
namespace {

constexpr std::size_t max_unread_progress = 64;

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

OperationHandle OperationTable::add() {
  auto progress = async::make_channel<proto::OperationProgress>(max_unread_progress);
  auto terminal = async::make_one_shot<Terminal>();
  entries_.emplace(next_id_,
                   OperationEntry{std::move(progress.sender), std::move(terminal.sender)});
  return {next_id_++, std::move(progress.receiver), std::move(terminal.receiver)};
}

void OperationTable::on_progress(proto::OperationProgress progress) {
  const auto entry = entries_.find(progress.operation_id);
  if (entry != entries_.end()) entry->second.progress.try_send(std::move(progress));
}

void OperationTable::on_result(proto::OperationResult result) {
  if (const auto entry = entries_.extract(result.operation_id)) {
    entry.mapped().terminal.try_send(terminal_from_result(std::move(result)));
  }
}

// A terminal sender that goes without a word reads as the loss of the link.
void OperationTable::on_link_end() { entries_.clear(); }

}  // namespace tavrin::link
