#include "sandbox/remote/seat_bearer.h"

#include "base/text.h"
#include "sandbox/status_report.h"

namespace tavrin::sandbox {
namespace {

using SharedLink = std::shared_ptr<link::LinkSession>;

Task<std::optional<GatewayBearer>> resolve(GatewayBearerSource& source, SeatedLink& seated) {
  try {
    co_return co_await source.resolve_gateway_bearer();
  } catch (const identity::IdentityError& error) {
    const bool transient = is_transient(error);
    const std::string text = flatten_to_one_line(error.message());
    remote_log.warn(fmt::format("{} (proceeding tokenless): {}", unresolved_bearer_warning, text),
                    {{"classified", transient ? "transient" : "refused"}});
    if (!transient) seated.gateway_refusal = text;
    co_return std::nullopt;
  }
}

/// These two give the link that has the bearer, or null.
Task<SharedLink> push(SharedLink live, Secret token) {
  try {
    co_await link::push_access_token(live->commands(), std::move(token));
    co_return live;
  } catch (const link::StubError& error) {
    remote_log.warn(fmt::format("could not seat the gateway bearer on the live link: {}", error));
    co_return nullptr;
  }
}

Task<SharedLink> reconnect(CarrierContext context, Secret token) {
  try {
    auto next =
        co_await connect_link(context.hello, context.target, context.config, std::move(token));
    if (advertises(*next, data_access_feature)) {
      remote_log.debug(fmt::format(
          "gateway does not advertise `{}`; reconnected with the bearer in the ClientHello",
          token_renewal_feature));
      co_return next;
    }
    remote_log.warn(
        fmt::format("the reconnect reached a host that is not a gateway (features: {}); discarding "
                    "it and keeping the bearer-less link",
                    debug_quote_list(next->server_hello.features)));
  } catch (const link::StubError& error) {
    remote_log.warn(fmt::format("could not reconnect to seat the gateway bearer: {}", error));
  }
  co_return nullptr;
}

}  // namespace

Task<SeatedLink> seat_gateway_bearer(SharedLink link, CarrierContext context,
                                     GatewayBearerState state) {
  SeatedLink seated{.link = std::move(link)};
  if (!advertises(*seated.link, data_access_feature)) co_return seated;
  auto bearer = std::move(state.held);
  if (!bearer) bearer = co_await resolve(*state.source, seated);
  if (!bearer) co_return seated;

  auto reseat = advertises(*seated.link, token_renewal_feature)
                    ? push(seated.link, std::move(bearer->token))
                    : reconnect(std::move(context), std::move(bearer->token));
  const SharedLink with_bearer = co_await reseat;
  if (!with_bearer) co_return seated;
  seated.link = with_bearer;
  if (advertises(*with_bearer, token_renewal_feature)) {
    seated.refresh_task = spawn_token_refresh(
        *with_bearer, [source = state.source] { return source->mint_gateway_bearer(); },
        bearer->lifetime);
  }
  co_return seated;
}

}  // namespace tavrin::sandbox
