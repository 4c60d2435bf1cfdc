#pragma once

#include <string>

#include "sandbox/remote/probes.h"

// What runs in the container, as root, around smbd.
namespace tavrin::share {

/// Exit statuses of the set-up script.
enum class SetupStatus { Launch = 0, AlreadyServing = 17, NotServingYet = 18, NotSeeded = 19 };

/// For bash: writes smb.conf, sets the password that is the first line of its input, and looks for
/// a daemon. The user's name and home must have passed their checks.
std::string setup_script(const sandbox::LoginUser& user);

/// For sh: succeeds as soon as port 445 listens, and fails after about 30 seconds.
std::string listen_probe_script();

}  // namespace tavrin::share
