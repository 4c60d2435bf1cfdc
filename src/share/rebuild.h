#pragma once

#include "share/smbd/bring_up.h"

namespace tavrin::share {

/// Brings smbd up again: over `previous` if its link has survived, else over a new session. Tries
/// for as long as waiting can help, and otherwise throws a `ShareError`.
Task<SmbdReady> rebuild(const ShareParams& params,
                        std::shared_ptr<sandbox::RemoteSession> previous);

}  // namespace tavrin::share
