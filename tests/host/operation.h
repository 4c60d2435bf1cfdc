#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "containers.h"

namespace host {

void send_control(const pb::Control& message);

/// One operation in progress, served by a thread of its own.
class Operation {
 public:
  explicit Operation(pb::OperationStart request) : start(std::move(request)) {}

  /// Only the first of these two counts.
  void succeed(const google::protobuf::Message& result);
  void fail(const Refusal& refusal);

  void report_progress(const std::string& text);

  /// Takes the client's cancels, resizes and signals, also those that came before the handler.
  using Handler = std::function<void(const pb::Control&)>;
  void set_handler(Handler handler);
  void deliver(const pb::Control& message);

  const pb::OperationStart start;

 private:
  void finish(pb::OperationResult result);

  std::atomic<bool> finished_ = false;
  std::mutex mutex_;
  Handler handler_;
  std::vector<pb::Control> early_;
};

/// These answer the operation themselves, and return when its output has been sent.
void run_exec(Operation& operation, const Json& fault);
void run_tcpip(Operation& operation);

}  // namespace host
