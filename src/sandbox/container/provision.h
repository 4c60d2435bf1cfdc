#pragma once

#include <array>
#include <string>

#include "sandbox/container/error.h"
#include "sandbox/remote/probes.h"

// The programs that we need in a container, installed if they are missing. Failures are
// `ContainerError`s and `RemoteError`s.
namespace tavrin::sandbox {

/// In the order in which they are tried.
inline constexpr std::array sftp_server_paths{"/usr/lib/openssh/sftp-server",
                                              "/usr/libexec/openssh/sftp-server"};
inline constexpr auto smbd_path = "/usr/sbin/smbd";

Task<> provision_sftp_server(RemoteSession& session, std::string container_id, Progress progress);
Task<> provision_smbd(RemoteSession& session, std::string container_id, Progress progress);

}  // namespace tavrin::sandbox
