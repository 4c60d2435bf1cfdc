#pragma once

#include "link/proto/messages.h"

namespace tavrin::link::proto {

/// What a host's contract allows: everything that it does not switch off.
struct EffectiveCapabilities {
  bool list, inspect, catalog, exec, start, stop, destroy, rename;
  bool up, up_catalog_source, up_url_source;
  bool tcpip, logs, wait;
};

inline EffectiveCapabilities effective_capabilities(const ServerHello& hello) {
  const Capabilities all =
      (hello.contract ? hello.contract->capabilities : std::nullopt).value_or(Capabilities{});
  const auto on = [](const std::optional<VerbCap>& entry) { return !entry || entry->enabled; };
  const UpCap up = all.up.value_or(UpCap{true, true, true});
  return {.list = on(all.list),
          .inspect = on(all.inspect),
          .catalog = on(all.catalog),
          .exec = on(all.exec),
          .start = on(all.start),
          .stop = on(all.stop),
          .destroy = on(all.destroy),
          .rename = on(all.rename),
          .up = up.enabled,
          .up_catalog_source = up.catalog_source,
          .up_url_source = up.url_source,
          .tcpip = on(all.tcpip),
          .logs = on(all.logs),
          .wait = on(all.wait)};
}

}  // namespace tavrin::link::proto
