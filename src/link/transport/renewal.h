#pragma once

#include <functional>

#include "async/spawn.h"
#include "link/transport/link_handle.h"

namespace tavrin::link {

struct MintedBearer {
  Secret token;
  Duration lifetime;
};

/// Obtains a fresh bearer, or throws an `Error`. It must own what it uses: a mint under way is
/// finished even when the link is released.
using BearerSource = std::function<Task<MintedBearer>()>;

/// Ends once the bearer is queued; the host does not answer. Throws a `StubError`.
Task<> push_access_token(CommandSender commands, Secret token);

/// Keeps the bearer on a live link fresh, until the link ends or the handle is released.
async::TaskHandle spawn_token_refresh(const LinkHandle& link, BearerSource source,
                                      Duration lifetime);

}  // namespace tavrin::link
