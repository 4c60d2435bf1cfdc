#include "link.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "data.pb.h"
#include "operation.h"
#include "wire.h"

namespace host {
namespace {

namespace data = quandel::bouncer::data::v1;

/// What this process is to its client.
enum class Role { Direct, Gateway, DataBridge };

bool is_listed(const Json& list, const std::string& word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

void check_bearer(const std::string& bearer) {
  const Json checker = scenario()["bearer_check"];
  if (checker.is_null()) return;
  FILE* input = popen(("(" + checker.get<std::string>() + ") >/dev/null").c_str(), "we");
  std::fputs(bearer.c_str(), input);
  if (pclose(input) != 0) throw Refusal{"auth_required", "no valid bearer"};
}

pb::DataAccessResult grant(const pb::DataAccessParams& params) {
  const std::string id = running_container_id(params.container_id());
  pb::DataAccessResult result;
  pb::DataPlaneAccess& access = *result.mutable_access();
  access.set_mode("gateway_bridge");
  access.set_route_id("route-" + id);
  access.set_trace_id("trace-1");
  access.set_host_data_ticket("ticket-for-route-" + id);
  merge_json(scenario()["grant"], access);
  return result;
}

void perform(Operation& operation, Role role, const std::string& bearer) {
  const pb::OperationStart& start = operation.start;
  const auto* member = pb::OperationStart::descriptor()->FindFieldByNumber(start.params_case());
  const std::string verb = member ? member->name() : "";
  const bool carries_bytes = start.has_exec() || start.has_tcpip();

  if (role == Role::Gateway) check_bearer(bearer);
  if (role != Role::Direct && carries_bytes != (role == Role::DataBridge)) {
    throw Refusal{"feature_disabled", verb + " is not served on this link"};
  }
  if (is_listed(scenario()["disabled"], verb))
    throw Refusal{"verb_disabled", verb + " is disabled"};
  const Json fault = act_out_fault(verb);
  if (fault.contains("outcome")) {
    pb::LifecycleResult result;
    result.set_outcome(fault["outcome"].get<std::string>());
    return operation.succeed(result);
  }

  switch (start.params_case()) {
    case pb::OperationStart::kList: {
      pb::ListResult result = list_containers();
      for (int i = 0; i < fault.value("empty_entries", 0); ++i) result.add_containers();
      return operation.succeed(result);
    }
    case pb::OperationStart::kUp:
      for (int i = 0; i < fault.value("progress", 1); ++i) operation.report_progress("building");
      return operation.succeed(create_container(start.up()));
    case pb::OperationStart::kStart:
      return operation.succeed(start_container(start.start().container_id()));
    case pb::OperationStart::kStop:
      return operation.succeed(stop_container(start.stop().container_id()));
    case pb::OperationStart::kDestroy:
      return operation.succeed(destroy_container(start.destroy().container_id()));
    case pb::OperationStart::kDataAccess: return operation.succeed(grant(start.data_access()));
    case pb::OperationStart::kExec:
      for (int i = 0; i < fault.value("progress", 0); ++i) {
        operation.report_progress(std::string(fault.value("progress_bytes", 8), 'x'));
      }
      return run_exec(operation, fault);
    case pb::OperationStart::kTcpip: return run_tcpip(operation);
    default: throw Refusal{"verb_unknown", "unknown verb " + verb};
  }
}

void serve_operation(const std::shared_ptr<Operation>& operation, Role role,
                     const std::string& bearer) {
  const pb::OperationStart& start = operation->start;
  std::vector<Stream*> streams;
  for (const auto id :
       {start.exec().stdio_stream(), start.exec().stderr_stream(), start.tcpip().stream()}) {
    if (id != 0) streams.push_back(&Stream::with_id(id));
  }
  try {
    for (Stream* stream : streams) {
      if (stream->read(1) != "\n") throw Refusal{"stream_unbound", "the stream has no preface"};
    }
    perform(*operation, role, bearer);
  } catch (const Refusal& refusal) {
    operation->fail(refusal);
  } catch (const std::exception& error) {
    operation->fail({"internal", error.what()});
  }
  operation->set_handler({});
  for (Stream* stream : streams) stream->finish();
  for (Stream* stream : streams) stream->release();
  record("operation_end", {{"operation_id", std::to_string(start.operation_id())}});
}

/// The id in a cancel, a resize or a signal; else 0.
std::uint64_t addressee(const pb::Control& message) {
  return message.operation_cancel().operation_id() | message.pty_resize().operation_id() |
         message.signal().operation_id();
}

/// The longest control message that the client may send, as the hello announced it.
std::uint64_t max_control_frame() {
  const Json limits = scenario()["limits"];
  const std::uint64_t stated = limits.is_object() ? limits.value("max_control_frame", 0) : 0;
  return stated > 0 ? stated : 1 << 20;
}

/// The last nonce of the client's answers; the pings count up from 1.
std::atomic<std::uint64_t> answered = 0;

/// Pings the client at that interval, and ends the link when an answer is two seconds late.
void ping_client(std::chrono::milliseconds interval) {
  const std::uint64_t patience = std::chrono::seconds(2) / interval + 1;
  for (std::uint64_t nonce = 1;; ++nonce) {
    pb::Control ping;
    ping.mutable_ping()->set_nonce(nonce);
    send_control(ping);
    std::this_thread::sleep_for(interval);
    if (answered + patience < nonce) die("no pong");
  }
}

void serve_control(Role role, std::string bearer) {
  Stream& control = Stream::with_id(1);
  const std::uint64_t max_length = max_control_frame();
  if (const int interval = scenario().value("ping_ms", 0); interval > 0) {
    std::thread(ping_client, std::chrono::milliseconds(interval)).detach();
  }
  std::map<std::uint64_t, std::weak_ptr<Operation>> operations;
  for (std::string length; (length = control.read(4)).size() == 4;) {
    if (from_big_endian(length) > max_length) die("violation: control frame beyond the limit");
    pb::Control message;
    if (!message.ParseFromString(control.read(from_big_endian(length)))) {
      die("violation: bad control message");
    }
    const Json described = to_json(message);
    for (const auto& member : described.items()) record(member.key(), member.value());
    if (scenario().value("mute", false)) continue;

    pb::Control answer;
    if (message.has_operation_start()) {
      const auto operation = std::make_shared<Operation>(message.operation_start());
      operations[operation->start.operation_id()] = operation;
      answer.mutable_operation_accepted()->set_operation_id(operation->start.operation_id());
      send_control(answer);
      std::thread(serve_operation, operation, role, bearer).detach();
    } else if (message.has_ping()) {
      answer.mutable_pong()->set_nonce(message.ping().nonce());
      send_control(answer);
    } else if (message.has_pong()) {
      answered = std::max<std::uint64_t>(answered, message.pong().nonce());
    } else if (message.has_update_access_token()) {
      bearer = message.update_access_token().access_token().value();
    } else if (const auto operation = operations[addressee(message)].lock()) {
      operation->deliver(message);
    }
  }
}

/// Until the scenario says that the host stops reading.
void wait_to_stop_reading() {
  while (!scenario().value("stop_reading", false)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop_reading();
}

[[noreturn]] void serve(Role role, const std::string& bearer) {
  std::thread(wait_to_stop_reading).detach();
  if (scenario().value("grow_windows", false)) let_windows_grow();
  if (const std::size_t bytes = scenario().value("frame_bytes", 0); bytes > 0) {
    send_data_in_frames_of(bytes);
  }
  std::thread(serve_control, role, bearer).detach();
  read_frames();
}

template <typename Hello>
Hello read_hello(std::string_view magic, const std::string& step) {
  set_wire_fault(scenario()["faults"].value(step, Json::object())["wire"]);
  const std::string head = read_bytes(STDIN_FILENO, 8);
  Hello hello;
  if (head.size() < 8) die("end of input");
  if (!head.starts_with(magic) ||
      !hello.ParseFromString(read_bytes(STDIN_FILENO, from_big_endian(head.substr(4))))) {
    die("violation: bad hello");
  }
  record(step, to_json(hello));
  return hello;
}

void send_reply(const std::string& magic, const google::protobuf::Message& reply) {
  const std::string body = reply.SerializeAsString();
  send_bytes(magic + big_endian(body.size()), body);
}

Json server_hello(const Json& settings) {
  Json capabilities = Json::object();
  for (const std::string verb : settings["disabled"]) capabilities[verb] = Json::object();
  return {{"protocol", 2},
          {"features", settings["features"]},
          {"bouncer_version", "1.0.0"},
          {"slug", "test-host"},
          {"identity", {{"principal", settings["principal"]}, {"auth_source", "AUTH_SOURCE_KEY"}}},
          {"contract", {{"capabilities", capabilities}}},
          {"backend", {{"kind", "BACKEND_KIND_DOCKER_HOST"}}},
          {"limits", settings["limits"]}};
}

}  // namespace

void serve_link() {
  const auto hello = read_hello<pb::ClientHello>("QLNK", "hello");
  pb::HelloReply reply;
  try {
    act_out_fault("hello");
    merge_json(server_hello(scenario()), *reply.mutable_server_hello());
  } catch (const Refusal& refusal) {
    merge_json({{"wire_code", refusal.code}, {"message", refusal.message}},
               *reply.mutable_hello_error()->mutable_status());
  }
  send_reply("QLNK", reply);
  if (reply.has_hello_error()) die("refused");
  const bool gateway = is_listed(scenario()["features"], "data-access");
  serve(gateway ? Role::Gateway : Role::Direct, hello.bearer().value());
}

void serve_data_bridge(const std::string& route) {
  const auto hello = read_hello<data::DataHello>("QDTA", "data_hello");
  data::DataReply reply;
  try {
    act_out_fault("data_hello");
    if (hello.ticket() != "ticket-for-" + route) throw Refusal{"auth_required", "wrong ticket"};
    merge_json({{"protocol", 1}, {"limits", scenario()["limits"]}}, *reply.mutable_ok());
  } catch (const Refusal& refusal) {
    merge_json({{"code", refusal.code}, {"message", refusal.message}}, *reply.mutable_reject());
  }
  send_reply("QDTA", reply);
  if (reply.has_reject()) die("refused");
  serve(Role::DataBridge, "");
}

}  // namespace host
