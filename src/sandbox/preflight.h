#pragma once

#include <memory>
#include <string>

#include "config/paths.h"
#include "config/tavrin_toml.h"
#include "sandbox/remote/session.h"

// What comes before every remote command. Failures are `Error`s worded for the user, and a
// `config::ProfileError` where the enrollment's own files are at fault.
namespace tavrin::sandbox {

/// How this machine is enrolled, in either mode.
struct Enrollment {
  std::string host_address;
  std::string host_user;
  /// The certificate, or the user's own key.
  Path identity_path;
  config::AuthMode mode;
  bool gateway = false;
};

Enrollment load_enrollment();

/// Opens a session with this process's bearer as it is now, so it also serves to repair a lost
/// one. Throws a `RemoteError`.
Task<std::shared_ptr<RemoteSession>> connect_bouncer(Enrollment enrollment);

struct BouncerSession {
  identity::ConfigPaths paths;
  std::string principal;
  Enrollment enrollment;
  std::shared_ptr<RemoteSession> session;
};

Task<BouncerSession> open_bouncer_session();

}  // namespace tavrin::sandbox
