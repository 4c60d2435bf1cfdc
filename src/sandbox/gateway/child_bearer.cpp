#include "sandbox/gateway/child_bearer.h"

#include <atomic>
#include <mutex>

#include "base/scope.h"
#include "config/paths.h"
#include "config/state_file.h"
#include "identity/token/retained_session.h"
#include "platform/files.h"
#include "sandbox/gateway/handoff.h"

namespace tavrin::sandbox {
namespace {

constexpr Duration ample_time_left = 900s;
constexpr Duration least_time_between_warms = 240s;

/// The time and size of the user's certificate, which change with whoever is signed in.
using IdentityStamp = std::optional<std::pair<std::chrono::sys_time<Duration>, std::uint64_t>>;

IdentityStamp identity_stamp() {
  try {
    const auto path = config::user_cert_path();
    const auto status = path ? platform::file_status(*path) : std::nullopt;
    if (status) return std::pair(status->modified, status->size);
  } catch (const IoError&) {
    // As good as no certificate.
  }
  return std::nullopt;
}

class ChildBearerCache {
 public:
  std::optional<Secret> line_for(const IdentityStamp& stamp) {
    const std::scoped_lock lock(mutex_);
    if (!entry_ || entry_->stamp != stamp || !entry_->handoff.is_fresh(wall_now())) {
      return std::nullopt;
    }
    return serialize_bearer_handoff(entry_->handoff);
  }

  bool is_warm_for(const IdentityStamp& stamp) {
    const std::scoped_lock lock(mutex_);
    if (!entry_ || entry_->stamp != stamp) return false;
    const WallTime now = wall_now();
    const bool recent =
        now >= entry_->warmed_at && now - entry_->warmed_at < least_time_between_warms;
    return recent || entry_->handoff.time_left(now) >= ample_time_left;
  }

  void store(const IdentityStamp& stamp, GatewayBearer bearer) {
    const std::scoped_lock lock(mutex_);
    register_slot_secret(secret_slot_, bearer.token.expose());
    entry_ = {stamp, BearerHandoff::of(std::move(bearer), wall_now()), wall_now()};
  }

  std::atomic<bool> warm_in_flight = false;

 private:
  struct Entry {
    IdentityStamp stamp;
    BearerHandoff handoff;
    WallTime warmed_at;
  };

  std::mutex mutex_;
  std::optional<Entry> entry_;
  logging::SecretSlot secret_slot_;
};

// Never destroyed: exit does not wait long for the thread that warms it.
ChildBearerCache& cache() {
  static auto* const instance = new ChildBearerCache;
  return *instance;
}

bool is_gateway_profile(const Path& directory) {
  try {
    const auto gateway = config::load_gateway_bag(directory);
    return gateway && gateway->enabled;
  } catch (const config::TavrinTomlError&) {
    return false;
  }
}

Task<> redeem_into_cache(identity::ConfigPaths profile) {
  std::string_view obstacle = " (no config paths)";
  try {
    const identity::ConfigPaths paths = identity::resolved_paths(profile);
    obstacle = " (no retained session)";
    const identity::TokenAccess access = co_await identity::open_retained_session(paths);
    obstacle = "";
    const IdentityStamp stamp = identity_stamp();
    GatewayBearer bearer = co_await redeem_gateway_bearer(access);
    if (identity_stamp() != stamp) {
      gateway_log.debug("discarding a freshly minted child bearer: the identity changed under it");
      co_return;
    }
    cache().store(stamp, std::move(bearer));
    gateway_log.debug("cached a gateway bearer for spawned children", {{"step", "token_refresh"}});
  } catch (const Error& error) {
    gateway_log.debug(fmt::format("not warming a child bearer{}: {}", obstacle, error));
  }
}

}  // namespace

std::optional<Secret> cached_child_bearer() { return cache().line_for(identity_stamp()); }

Task<> warm_child_bearer() {
  if (cache().is_warm_for(identity_stamp())) co_return;
  if (cache().warm_in_flight.exchange(true)) {
    co_return gateway_log.debug("not warming a child bearer: one is already in flight");
  }
  const ScopeExit landed([] { cache().warm_in_flight = false; });

  const auto paths = config::profile_paths();
  if (!paths) co_return gateway_log.debug("not warming a child bearer: no tavrin config dir");
  if (!is_gateway_profile(paths->config_dir)) {
    co_return gateway_log.debug("not warming a child bearer: this profile is not a gateway.");
  }
  co_await redeem_into_cache(*paths);
}

}  // namespace tavrin::sandbox
