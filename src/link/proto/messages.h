#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/secret.h"

// The messages of quandel.bouncer.link.v2 and quandel.bouncer.data.v1. Their field numbers are in
// schema.h. A oneof is a variant whose first alternative means "no member".
namespace tavrin::link::proto {

/// A field that, unlike a `std::string`, need not be UTF-8.
struct Bytes {
  std::string value;
};

struct Secret {
  base::Secret value;
};

enum class StatusCode : std::int32_t {
  Unspecified,
  Unauthenticated,
  PermissionDenied,
  RoutingFailed,
  ProtocolMismatch,
  InvalidArgument,
  ResourceExhausted,
  BackendFailed,
  Timeout,
  Cancelled,
  Unavailable,
  Internal,
};

struct Status {
  StatusCode code{};
  std::string wire_code;
  std::string message;
};

// The hello.

struct BearerContext {
  std::string reserved_a, reserved_b, reserved_c;
};

struct ClientHello {
  std::uint32_t protocol_min = 0, protocol_max = 0;
  std::vector<std::string> features, required_features;
  std::string client_name, client_version, client_label, reserved_text;
  std::optional<BearerContext> bearer_context;
  Bytes reserved_bytes;
  std::optional<Secret> bearer;
};

enum class AuthSource : std::int32_t { Unknown, Cert, Key, Gateway, Local };

struct IdentityEnvelope {
  std::string tenant, principal, subject;
  AuthSource auth_source{};
  std::string client_id;
};

struct VerbCap {
  bool enabled = false;
};

struct UpCap {
  bool enabled = false, catalog_source = false, url_source = false;
};

struct Capabilities {
  std::optional<VerbCap> list, inspect, catalog, exec, start, stop, destroy, rename;
  std::optional<UpCap> up;
  std::optional<VerbCap> tcpip, logs, wait;
};

struct AllowlistView {
  std::vector<std::string> git_hosts, catalog, tcpip;
};

struct ContractLimits {
  std::uint32_t max_containers_per_principal = 0;
};

struct ResolvedContract {
  std::optional<Capabilities> capabilities;
  std::optional<AllowlistView> allowlist;
  std::optional<ContractLimits> limits;
};

enum class BackendKind : std::int32_t { BackendKindUnspecified, DockerHost, Kubernetes };

struct Backend {
  BackendKind kind{};
};

struct Limits {
  std::uint64_t max_control_frame = 0;
  std::uint32_t max_concurrent_ops = 0, max_streams = 0;
  std::uint64_t heartbeat_interval_ms = 0, lease_ttl_ms = 0, idle_timeout_ms = 0;
  std::uint64_t bind_timeout_ms = 0;
};

struct ServerHello {
  std::uint32_t protocol = 0;
  std::vector<std::string> features;
  std::string connection_id, trace_id, bouncer_version, slug;
  std::optional<IdentityEnvelope> identity;
  std::optional<ResolvedContract> contract;
  std::optional<Backend> backend;
  std::optional<Limits> limits;
};

struct HelloError {
  std::optional<Status> status;
  std::uint32_t protocol_min = 0, protocol_max = 0;
  std::vector<std::string> unsupported_required_features;
};

struct HelloReply {
  std::variant<std::monostate, ServerHello, HelloError> reply;
};

// The parameters of operations.

struct Label {
  std::string key, value;
};

struct EnvVar {
  std::string key, value;
};

struct ListParams {
  std::string workspace_id;
};

struct InspectParams {
  std::string container_id, workspace_id;
};

struct CatalogParams {
  bool include_json = false;
};

struct UpParams {
  std::string source, workspace_id;
  std::vector<Label> labels;
  std::optional<Secret> token;
  std::vector<std::string> install_packages;
  bool allow_compose = false, curated_prepop = false;
  std::string plant_repo, config_path;
  bool ephemeral = false;
};

struct ExecParams {
  std::string workspace_id, container_id;
  std::vector<std::string> argv;
  std::string user;
  std::vector<EnvVar> env;
  std::string cwd;
  std::uint32_t stdio_stream = 0, stderr_stream = 0;
  bool alloc_pty = false;
  std::uint32_t pty_cols = 0, pty_rows = 0;
  std::string term;
};

struct StartParams {
  std::string container_id, workspace_id;
};

struct StopParams {
  std::string container_id, workspace_id;
  std::uint32_t grace_seconds = 0;
};

struct DestroyParams {
  std::string container_id, workspace_id;
  bool force = false;
};

struct RenameParams {
  std::string container_id, new_name, workspace_id;
};

struct TcpipParams {
  std::string workspace_id, host;
  std::uint32_t port = 0, stream = 0;
};

struct LogsParams {
  std::string workspace_id, container_id;
  bool follow = false;
  std::uint32_t tail_lines = 0, stream = 0;
};

struct WaitParams {
  std::string workspace_id, container_id;
  std::int32_t until_state = 0;
  std::uint64_t timeout_ms = 0;
};

struct DataAccessParams {
  std::string workspace_id, container_id, data_kind, requested_route;
};

using Params = std::variant<std::monostate, ListParams, InspectParams, CatalogParams, UpParams,
                            ExecParams, StartParams, StopParams, DestroyParams, RenameParams,
                            TcpipParams, LogsParams, WaitParams, DataAccessParams>;

// The control stream.

struct OperationStart {
  std::uint64_t operation_id = 0, deadline_ms = 0;
  bool detach = false;
  Params params;
};

struct OperationAccepted {
  std::uint64_t operation_id = 0;
};

struct OperationProgress {
  std::uint64_t operation_id = 0, seq = 0;
  std::string phase, msg;
  std::uint32_t percent = 0;
  std::string container_id, workspace_id;
  std::uint32_t ix = 0, of = 0;
  std::vector<std::string> warnings;
  Bytes log_chunk;
};

struct OperationResult {
  std::uint64_t operation_id = 0;
  /// The members are ok, error and cancelled.
  std::variant<std::monostate, Bytes, Status, Status> outcome;
};

struct OperationCancel {
  std::uint64_t operation_id = 0;
};

struct OperationStatusQuery {
  std::uint64_t operation_id = 0;
};

struct OperationStatus {
  std::uint64_t operation_id = 0;
  std::int32_t state = 0;
  std::optional<OperationProgress> latest;
};

struct OperationAttach {
  std::uint64_t operation_id = 0, last_seen_seq = 0;
};

struct PtyResize {
  std::uint64_t operation_id = 0;
  std::uint32_t cols = 0, rows = 0;
};

struct Signal {
  std::uint64_t operation_id = 0;
  std::uint32_t signal = 0;
};

struct Ping {
  std::uint64_t nonce = 0;
};

struct Pong {
  std::uint64_t nonce = 0;
};

struct GoAway {
  std::int32_t reason = 0;
  std::string message;
};

struct UpdateAccessToken {
  std::optional<Secret> access_token;
};

struct Control {
  std::variant<std::monostate, OperationStart, OperationAccepted, OperationProgress,
               OperationResult, OperationCancel, OperationStatusQuery, OperationStatus,
               OperationAttach, PtyResize, Signal, Ping, Pong, GoAway, UpdateAccessToken>
      msg;
};

// The results of operations.

struct ListContainer {
  std::string id, name, image;
  std::int32_t state = 0;
  std::string status;
  std::vector<Label> labels;
};

struct ListResult {
  std::vector<ListContainer> containers;
};

struct InspectResult {
  std::string container_id, name, image;
  std::int32_t state = 0;
  std::string status;
  std::vector<Label> labels;
  std::string workspace_folder;
  std::uint64_t created_unix_ms = 0;
};

struct CatalogEntry {
  std::string path, name, image, config_sha256;
  bool readable = false;
  std::string devcontainer_json;
};

struct CatalogResult {
  std::vector<CatalogEntry> entries;
};

struct UpResult {
  std::string container_id, container_name, image;
  std::vector<Label> labels;
  std::string workspace_folder, filtered_config_sha256;
  std::vector<std::string> stripped, warnings;
};

struct LifecycleResult {
  std::string container_id, name, outcome;
};

struct RenameResult {
  std::string container_id, name, previous_name, outcome;
};

struct ExecResult {
  std::int32_t exit_code = 0, term_signal = 0;
};

struct DataPlaneAccess {
  std::string mode, route_id, gateway_endpoint, gateway_host_key, target_host_key_or_ca;
  std::int64_t expires_at = 0;
  std::string trace_id;
  Bytes host_data_ticket;
};

struct DataAccessResult {
  std::optional<DataPlaneAccess> access;
};

// The preface of a data bridge.

struct DataHello {
  std::uint32_t protocol_min = 0, protocol_max = 0;
  std::vector<std::string> features;
  Bytes ticket;
  std::string trace_id, client_label;
};

struct DataLimits : Limits {};

struct DataHelloOk {
  std::uint32_t protocol = 0;
  std::vector<std::string> accepted_features;
  std::optional<DataLimits> limits;
};

struct DataReject {
  std::string code, message;
};

struct DataReply {
  std::variant<std::monostate, DataHelloOk, DataReject> reply;
};

}  // namespace tavrin::link::proto
