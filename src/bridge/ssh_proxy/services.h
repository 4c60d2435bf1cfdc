#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/ssh_proxy/backend.h"

// What runs on a channel. Each ends, and lets go of all it holds at the host, soon after the
// channel has closed.
namespace tavrin::bridge {

class Channel;

/// A shell, a command or the sftp subsystem.
Task<> serve_session(Channel& channel, ProxyBackend& backend);

bool valid_forward_target(std::string_view host, int port);

Task<> serve_forward(Channel& channel, ProxyBackend& backend, std::string host, std::uint16_t port);

}  // namespace tavrin::bridge
