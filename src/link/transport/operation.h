#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "async/channel.h"
#include "link/error.h"
#include "link/proto/codec.h"
#include "link/transport/commands.h"

namespace tavrin::link {

/// How an operation ended: with its encoded result, or with the status of a failure or a cancel.
using Terminal = std::expected<std::string, proto::Status>;

/// The status of whatever was unfinished when the link ended.
proto::Status link_lost_status();

/// Whether the holder of an operation reads its progress. Commands, TCP streams and the request for
/// data access never do, and theirs is dropped as it comes.
enum class ProgressUse { Read, Dropped };

/// Releasing it sends nothing: the operation runs on at the host.
class OperationHandle {
 public:
  OperationHandle(std::uint64_t id, async::Receiver<proto::OperationProgress> progress,
                  std::shared_ptr<std::size_t> unread_bytes, async::Receiver<Terminal> terminal)
      : id_(id),
        progress_(std::move(progress)),
        unread_bytes_(std::move(unread_bytes)),
        terminal_(std::move(terminal)) {}

  std::uint64_t id() const { return id_; }

  /// None once the operation has ended, and at once for progress that is dropped. Beyond 64
  /// unread messages, or 1 MiB of them, those that come are dropped, unless none waits.
  Task<std::optional<proto::OperationProgress>> next_progress();

  /// May be cancelled and repeated.
  Task<Terminal> wait_terminal();

 private:
  std::uint64_t id_;
  async::Receiver<proto::OperationProgress> progress_;
  std::shared_ptr<std::size_t> unread_bytes_;
  async::Receiver<Terminal> terminal_;
  std::optional<Terminal> ended_;
};

/// The operations of one link that have not ended yet.
class OperationTable {
 public:
  /// Ids count from 1.
  OperationHandle add(ProgressUse use);
  void remove(std::uint64_t id) { entries_.erase(id); }

  /// These two drop a message about an unknown operation.
  void on_progress(proto::OperationProgress progress);
  void on_result(proto::OperationResult result);

  void on_link_end();

 private:
  struct OperationEntry {
    /// None where the progress is dropped.
    std::optional<async::Sender<proto::OperationProgress>> progress;
    /// What the messages that wait take, shared with the handle.
    std::shared_ptr<std::size_t> unread_bytes;
    async::Sender<Terminal> terminal;
  };

  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, OperationEntry> entries_;
};

/// Throws a `StubError`.
template <typename Result>
Result decode_result(std::string_view bytes) {
  try {
    return proto::decode<Result>(bytes);
  } catch (const Error& error) {
    throw StubError::transport(fmt::format("decode {}: {}", proto::Codec<Result>::name(), error));
  }
}

}  // namespace tavrin::link
