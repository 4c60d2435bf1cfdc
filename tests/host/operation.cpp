#include "operation.h"

#include "wire.h"

namespace host {

void send_control(const pb::Control& message) {
  static std::mutex mutex;
  const std::string body = message.SerializeAsString();
  const std::scoped_lock lock(mutex);
  Stream::with_id(1).write(big_endian(body.size()) + body);
}

void Operation::succeed(const google::protobuf::Message& result) {
  pb::OperationResult outcome;
  outcome.set_ok(result.SerializeAsString());
  finish(std::move(outcome));
}

void Operation::fail(const Refusal& refusal) {
  pb::OperationResult outcome;
  const bool cancelled = refusal.code == "cancelled";
  pb::Status& status = cancelled ? *outcome.mutable_cancelled() : *outcome.mutable_error();
  status.set_code(cancelled ? pb::STATUS_CODE_CANCELLED : pb::STATUS_CODE_BACKEND_FAILED);
  status.set_wire_code(refusal.code);
  status.set_message(refusal.message);
  finish(std::move(outcome));
}

void Operation::finish(pb::OperationResult result) {
  if (finished_.exchange(true)) return;
  result.set_operation_id(start.operation_id());
  pb::Control message;
  *message.mutable_operation_result() = std::move(result);
  send_control(message);
}

void Operation::report_progress(const std::string& text) {
  pb::Control message;
  message.mutable_operation_progress()->set_operation_id(start.operation_id());
  message.mutable_operation_progress()->set_msg(text);
  send_control(message);
}

void Operation::set_handler(Handler handler) {
  const std::scoped_lock lock(mutex_);
  handler_ = std::move(handler);
  for (const pb::Control& message : std::exchange(early_, {})) {
    if (handler_) handler_(message);
  }
}

void Operation::deliver(const pb::Control& message) {
  const std::scoped_lock lock(mutex_);
  if (handler_) return handler_(message);
  early_.push_back(message);
}

}  // namespace host
