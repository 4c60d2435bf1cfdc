/*
 * Lets generic code go through a message member by member: for each message struct, a
 * specialization of Schema holds the message's name and a constexpr tuple of Field values, each
 * joining a wire number, the member's name and a pointer to the member. Code that holds an object
 * of the message can apply such a pointer to it to read or fill the member. The tables are built
 * at compile time and keep no state. The two macros that write them are undefined at the end, so a
 * new entry has to stand above that point.
 */
#pragma once

// Each message's fields in the order of their numbers. A oneof has the number of its first member;
// the others follow without a gap.

#include <string_view>
#include <tuple>

#include "link/proto/messages.h"

namespace tavrin::link::proto {

// Member is deduced as the full pointer-to-member type: for a bool member of a message M it is
// bool M::*. The elements of a fields tuple can therefore differ in type, so they have to be
// visited at compile time and not by a run-time index.
template <typename Member>
struct Field {
  std::uint32_t number;
  std::string_view name;
  Member member;
};

// Declared without a body, so that a message with no entry below fails to compile where its fields
// are asked for, instead of passing as an empty one.
template <typename Message>
struct Schema;

// Self is the alias that MESSAGE opens in each specialization, so this works only within its
// argument list. Renaming a member changes the name given here; the encoding identifies a field by
// its number alone.
#define FIELD(number, member) \
  Field { number, #member, &Self::member }
// The struct has to be complete at this point, since the member pointers look into it.
#define MESSAGE(Message, ...)                               \
  template <>                                               \
  struct Schema<Message> {                                  \
    using Self = Message;                                   \
    static constexpr std::string_view name = #Message;      \
    static constexpr auto fields = std::tuple{__VA_ARGS__}; \
  }

MESSAGE(ClientHello, FIELD(1, protocol_min), FIELD(2, protocol_max), FIELD(3, features),
        FIELD(4, required_features), FIELD(5, client_name), FIELD(6, client_version),
        FIELD(7, client_label), FIELD(8, reserved_text), FIELD(9, bearer_context),
        FIELD(10, reserved_bytes), FIELD(11, bearer));
// client_hello emplaces this without setting a field. In Protobuf a message that is present but
// empty still differs from an absent one: it is a key and a length of 0.
MESSAGE(BearerContext, FIELD(1, reserved_a), FIELD(2, reserved_b), FIELD(3, reserved_c));
MESSAGE(Secret, FIELD(1, value));
MESSAGE(HelloReply, FIELD(1, reply));
MESSAGE(ServerHello, FIELD(1, protocol), FIELD(2, features), FIELD(3, connection_id),
        FIELD(4, trace_id), FIELD(5, bouncer_version), FIELD(6, slug), FIELD(7, identity),
        FIELD(8, contract), FIELD(9, backend), FIELD(10, limits));
MESSAGE(HelloError, FIELD(1, status), FIELD(2, protocol_min), FIELD(3, protocol_max),
        FIELD(4, unsupported_required_features));
MESSAGE(IdentityEnvelope, FIELD(1, tenant), FIELD(2, principal), FIELD(3, subject),
        FIELD(4, auth_source), FIELD(5, client_id));
MESSAGE(ResolvedContract, FIELD(1, capabilities), FIELD(2, allowlist), FIELD(3, limits));
MESSAGE(Capabilities, FIELD(1, list), FIELD(2, inspect), FIELD(3, catalog), FIELD(4, exec),
        FIELD(5, start), FIELD(6, stop), FIELD(7, destroy), FIELD(8, rename), FIELD(9, up),
        FIELD(10, tcpip), FIELD(11, logs), FIELD(12, wait));
MESSAGE(VerbCap, FIELD(1, enabled));
MESSAGE(UpCap, FIELD(1, enabled), FIELD(2, catalog_source), FIELD(3, url_source));
MESSAGE(AllowlistView, FIELD(1, git_hosts), FIELD(2, catalog), FIELD(3, tcpip));
MESSAGE(ContractLimits, FIELD(1, max_containers_per_principal));
MESSAGE(Backend, FIELD(1, kind));
// Of these, limits_from reads only max_control_frame and heartbeat_interval_ms, and takes 0 in
// either as not stated.
MESSAGE(Limits, FIELD(1, max_control_frame), FIELD(2, max_concurrent_ops), FIELD(3, max_streams),
        FIELD(4, heartbeat_interval_ms), FIELD(5, lease_ttl_ms), FIELD(6, idle_timeout_ms),
        FIELD(7, bind_timeout_ms));
MESSAGE(Status, FIELD(1, code), FIELD(2, wire_code), FIELD(3, message));
// The oneof begins at 10, so its third member has number 12. A member put in anywhere but at the
// end would shift the numbers of those after it and break peers that use the old ones.
MESSAGE(Control, FIELD(10, msg));
// From number 16 on a key takes two bytes: a delimited field 20 has the key 20 * 8 + 2 = 162,
// written as A2 01.
MESSAGE(OperationStart, FIELD(1, operation_id), FIELD(2, deadline_ms), FIELD(3, detach),
        FIELD(20, params));
MESSAGE(OperationAccepted, FIELD(1, operation_id));
MESSAGE(OperationProgress, FIELD(1, operation_id), FIELD(2, seq), FIELD(3, phase), FIELD(4, msg),
        FIELD(5, percent), FIELD(6, container_id), FIELD(7, workspace_id), FIELD(8, ix),
        FIELD(9, of), FIELD(10, warnings), FIELD(11, log_chunk));
MESSAGE(OperationResult, FIELD(1, operation_id), FIELD(10, outcome));
MESSAGE(OperationCancel, FIELD(1, operation_id));
MESSAGE(OperationStatusQuery, FIELD(1, operation_id));
MESSAGE(OperationStatus, FIELD(1, operation_id), FIELD(2, state), FIELD(3, latest));
MESSAGE(OperationAttach, FIELD(1, operation_id), FIELD(2, last_seen_seq));
// merges in commands.cpp replaces a waiting resize by copying the whole struct, so a field added
// here is carried along.
MESSAGE(PtyResize, FIELD(1, operation_id), FIELD(2, cols), FIELD(3, rows));
MESSAGE(Signal, FIELD(1, operation_id), FIELD(2, signal));
MESSAGE(Ping, FIELD(1, nonce));
MESSAGE(Pong, FIELD(1, nonce));
MESSAGE(GoAway, FIELD(1, reason), FIELD(2, message));
MESSAGE(UpdateAccessToken, FIELD(1, access_token));
MESSAGE(Label, FIELD(1, key), FIELD(2, value));
MESSAGE(EnvVar, FIELD(1, key), FIELD(2, value));
MESSAGE(ListParams, FIELD(1, workspace_id));
// The order of the two ids is not the same everywhere: container_id comes first here, but
// workspace_id does in ExecParams, LogsParams and WaitParams. Don't copy a list from one to the
// other.
MESSAGE(InspectParams, FIELD(1, container_id), FIELD(2, workspace_id));
MESSAGE(CatalogParams, FIELD(1, include_json));
MESSAGE(UpParams, FIELD(1, source), FIELD(2, workspace_id), FIELD(3, labels), FIELD(4, token),
        FIELD(5, install_packages), FIELD(6, allow_compose), FIELD(7, curated_prepop),
        FIELD(8, plant_repo), FIELD(9, config_path), FIELD(10, ephemeral));
MESSAGE(ExecParams, FIELD(1, workspace_id), FIELD(2, container_id), FIELD(3, argv), FIELD(4, user),
        FIELD(5, env), FIELD(6, cwd), FIELD(7, stdio_stream), FIELD(8, stderr_stream),
        FIELD(9, alloc_pty), FIELD(10, pty_cols), FIELD(11, pty_rows), FIELD(12, term));
MESSAGE(StartParams, FIELD(1, container_id), FIELD(2, workspace_id));
MESSAGE(StopParams, FIELD(1, container_id), FIELD(2, workspace_id), FIELD(3, grace_seconds));
MESSAGE(DestroyParams, FIELD(1, container_id), FIELD(2, workspace_id), FIELD(3, force));
MESSAGE(RenameParams, FIELD(1, container_id), FIELD(2, new_name), FIELD(3, workspace_id));
MESSAGE(TcpipParams, FIELD(1, workspace_id), FIELD(2, host), FIELD(3, port), FIELD(4, stream));
MESSAGE(LogsParams, FIELD(1, workspace_id), FIELD(2, container_id), FIELD(3, follow),
        FIELD(4, tail_lines), FIELD(5, stream));
MESSAGE(WaitParams, FIELD(1, workspace_id), FIELD(2, container_id), FIELD(3, until_state),
        FIELD(4, timeout_ms));
// Both ids are strings and so share a wire type; exchanging their numbers would raise no decoding
// error, only deliver each id as the other.
MESSAGE(DataAccessParams, FIELD(1, workspace_id), FIELD(2, container_id), FIELD(3, data_kind),
        FIELD(4, requested_route));
MESSAGE(ListResult, FIELD(1, containers));
MESSAGE(ListContainer, FIELD(1, id), FIELD(2, name), FIELD(3, image), FIELD(4, state),
        FIELD(5, status), FIELD(6, labels));
MESSAGE(InspectResult, FIELD(1, container_id), FIELD(2, name), FIELD(3, image), FIELD(4, state),
        FIELD(5, status), FIELD(6, labels), FIELD(7, workspace_folder), FIELD(8, created_unix_ms));
MESSAGE(CatalogResult, FIELD(1, entries));
MESSAGE(CatalogEntry, FIELD(1, path), FIELD(2, name), FIELD(3, image), FIELD(4, config_sha256),
        FIELD(5, readable), FIELD(6, devcontainer_json));
MESSAGE(UpResult, FIELD(1, container_id), FIELD(2, container_name), FIELD(3, image),
        FIELD(4, labels), FIELD(5, workspace_folder), FIELD(6, filtered_config_sha256),
        FIELD(7, stripped), FIELD(8, warnings));
MESSAGE(LifecycleResult, FIELD(1, container_id), FIELD(2, name), FIELD(3, outcome));
MESSAGE(RenameResult, FIELD(1, container_id), FIELD(2, name), FIELD(3, previous_name),
        FIELD(4, outcome));
MESSAGE(ExecResult, FIELD(1, exit_code), FIELD(2, term_signal));
MESSAGE(DataAccessResult, FIELD(1, access));
// open_data_bridge sends trace_id and host_data_ticket back to the host in its DataHello.
MESSAGE(DataPlaneAccess, FIELD(1, mode), FIELD(2, route_id), FIELD(3, gateway_endpoint),
        FIELD(4, gateway_host_key), FIELD(5, target_host_key_or_ca), FIELD(6, expires_at),
        FIELD(7, trace_id), FIELD(8, host_data_ticket));
MESSAGE(DataHello, FIELD(1, protocol_min), FIELD(2, protocol_max), FIELD(3, features),
        FIELD(4, ticket), FIELD(5, trace_id), FIELD(6, client_label));
MESSAGE(DataReply, FIELD(1, reply));
MESSAGE(DataHelloOk, FIELD(1, protocol), FIELD(2, accepted_features), FIELD(3, limits));
// Has the numbers of Limits. open_data_bridge passes a DataLimits to limits_from, which takes a
// Limits, so the one must convert to the other; yet a plain alias would not do, as this would then
// specialize Schema for the same type twice.
MESSAGE(DataLimits, FIELD(1, max_control_frame), FIELD(2, max_concurrent_ops),
        FIELD(3, max_streams), FIELD(4, heartbeat_interval_ms), FIELD(5, lease_ttl_ms),
        FIELD(6, idle_timeout_ms), FIELD(7, bind_timeout_ms));
MESSAGE(DataReject, FIELD(1, code), FIELD(2, message));

#undef MESSAGE
#undef FIELD

}  // namespace tavrin::link::proto
