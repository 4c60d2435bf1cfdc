#include "sandbox/remote/session.h"

#include "base/text.h"
#include "base/version.h"
#include "config/ssh_config.h"

namespace tavrin::sandbox {
namespace {

/// A value that we do not know has the first word.
template <typename Enum>
std::string word_for(Enum value, std::initializer_list<const char*> words) {
  const auto index = static_cast<std::size_t>(value);
  return words.begin()[index < words.size() ? index : 0];
}

void log_negotiation(const link::LinkSession& link, const CarrierContext& context,
                     bool gateway_configured) {
  const link::proto::ServerHello& hello = link.server_hello;
  const bool is_gateway = advertises(link, data_access_feature);
  const std::string backend = word_for(hello.backend.value_or(link::proto::Backend{}).kind,
                                       {"BackendKindUnspecified", "DockerHost", "Kubernetes"});
  remote_log.log_to_console(
      logging::Level::Debug, "v2 link negotiated",
      {{"features", hello.features}, {"is_gateway", is_gateway}, {"backend", backend}});

  const auto paths = config::profile_paths();
  logging::emit_info_record(
      remote_log_target, "link_negotiated",
      {{"features", hello.features},
       {"is_gateway", is_gateway},
       {"gateway_configured", gateway_configured},
       {"backend", backend},
       {"ssh_host",
        paths ? config::read_managed_hostname(paths->managed_ssh_config) : std::nullopt},
       {"ssh_alias", context.target.host}});
}

}  // namespace

link::proto::EffectiveCapabilities RemoteSession::allowed_verbs() const {
  return effective_capabilities(link().server_hello);
}

SessionPermissions RemoteSession::session_permissions() const {
  const auto allowed = allowed_verbs();
  return {.gateway = advertises_data_access(),
          .can_start = allowed.start,
          .can_stop = allowed.stop,
          .can_destroy = allowed.destroy,
          .can_create = allowed.up};
}

Whoami RemoteSession::whoami() const {
  const link::proto::ServerHello& hello = link().server_hello;
  const auto identity = hello.identity.value_or(link::proto::IdentityEnvelope{});
  return {
      .principal = identity.principal,
      .auth_kind = word_for(identity.auth_source, {"unknown", "cert", "key", "gateway", "local"}),
      .bouncer_version = hello.bouncer_version};
}

void RemoteSession::remember_managed_name(const std::string& container_id,
                                          std::optional<std::string> name) {
  if (name && !trim(*name).empty()) managed_names_[container_id] = trim(*name);
}

std::optional<std::string> RemoteSession::managed_name_for(const std::string& container_id) const {
  const auto entry = managed_names_.find(container_id);
  if (entry == managed_names_.end()) return std::nullopt;
  return entry->second;
}

std::shared_ptr<link::DataSession> RemoteSession::live_data_session(
    const std::string& container_id) {
  std::erase_if(data_sessions_, [](const auto& entry) { return entry.second->is_closed(); });
  const auto entry = data_sessions_.find(container_id);
  return entry == data_sessions_.end() ? nullptr : entry->second;
}

Task<std::shared_ptr<link::DataSession>> RemoteSession::open_data_session(
    std::string container_id) {
  if (auto cached = live_data_session(container_id)) co_return cached;
  // A burst of first clients would otherwise start as many ssh children.
  PendingOpening& pending = openings_[container_id];
  if (!pending.opening) {
    pending.opening = std::make_shared<Opening>();
    pending.task = async::spawn(open_new_data_session(container_id, pending.opening));
  }
  const std::shared_ptr<Opening> opening = pending.opening;
  while (!opening->outcome) co_await opening->done.wait();
  if (!*opening->outcome) std::rethrow_exception(opening->outcome->error());
  co_return **opening->outcome;
}

Task<> RemoteSession::open_new_data_session(std::string container_id,
                                            std::shared_ptr<Opening> opening) {
  try {
    auto route = co_await with_remote_errors(request_data_access(
        link(), managed_name_for(container_id).value_or(container_id), container_id));
    auto opened = co_await with_remote_errors(
        open_data_bridge(std::move(route), context_.hello, context_.target, context_.config));
    opening->outcome = data_sessions_[container_id] = std::move(opened);
  } catch (const Error&) {
    opening->outcome = std::unexpected(std::current_exception());
  }
  // This releases the task's own handle; it has no wait left.
  openings_.erase(container_id);
  opening->done.wake_all();
}

Task<std::shared_ptr<link::LinkHandle>> RemoteSession::link_to(std::string container_id) {
  if (!advertises_data_access()) co_return seated_.link;
  co_return co_await open_data_session(std::move(container_id));
}

Task<link::ExecPipe> RemoteSession::exec_pipe(link::ExecRequest request) {
  const std::string container_id = request.selector.id.value_or("");
  logging::emit_info_record(remote_log_target, "exec",
                            {{"container", container_id},
                             {"user", request.user.value_or("<default>")},
                             {"tty", request.options.pty},
                             {"argv", request.argv}});
  const link::ExecVerb verb = exec_verb_from_request(request);
  const auto carrier = co_await link_to(container_id);
  co_return co_await with_remote_errors(open_pipe(*carrier, verb, std::move(request.options)));
}

Task<link::ExecPipe> RemoteSession::open_container_tcp(std::string container_id, std::string host,
                                                       std::uint16_t port) {
  const auto carrier = co_await link_to(container_id);
  co_return co_await with_remote_errors(open_tcpip(*carrier, container_id, host, port));
}

CarrierContext link_connect_config(std::string user, std::string_view label) {
  return {.hello = {.client_name = "tavrin",
                    .client_version = std::string(program_version()),
                    .client_label = decode_lossy(fmt::format("tavrin:{}", label)),
                    .features = {"exec", "pty", "tcpip", std::string(data_access_feature),
                                 std::string(token_renewal_feature)}},
          .target = {.host = std::string(config::bouncer_alias), .user = std::move(user)}};
}

Task<std::shared_ptr<RemoteSession>> open_session(CarrierContext context,
                                                  std::optional<GatewayBearerState> bearer) {
  SeatedLink seated{.link = co_await with_remote_errors(
                        connect_link(context.hello, context.target, context.config))};
  log_negotiation(*seated.link, context, bearer.has_value());
  if (bearer)
    seated = co_await seat_gateway_bearer(std::move(seated.link), context, std::move(*bearer));
  co_return std::make_shared<RemoteSession>(std::move(seated), std::move(context));
}

}  // namespace tavrin::sandbox
