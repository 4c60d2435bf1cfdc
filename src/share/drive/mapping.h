#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "async/task.h"
#include "base/secret.h"

// Drive letters, through Windows PowerShell. Failures are `MountError`s.
namespace tavrin::share {

struct ShareDrive {
  std::string share;
  std::string letter;
};

struct MountRequest {
  ShareDrive drive;
  std::uint16_t port;
  std::string user;
  Secret password;
};

/// Refuses a Windows build that cannot map a drive to another port than 445. None is not Windows.
void check_windows_build(std::optional<std::uint32_t> build);

/// Keeps a healthy mapping of the share, renews a stale one and refuses any other. Then opens the
/// drive in Explorer.
Task<> map_share_drive(MountRequest request);

/// Leaves anything but a mapping of the share alone.
Task<> unmount_share(ShareDrive drive);

}  // namespace tavrin::share
