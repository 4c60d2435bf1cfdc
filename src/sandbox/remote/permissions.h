#pragma once

namespace tavrin::sandbox {

/// What the host of a session offers. An operation is allowed unless the host has disabled it.
struct SessionPermissions {
  bool gateway = false;
  bool can_start = true;
  bool can_stop = true;
  bool can_destroy = true;
  bool can_create = true;
};

}  // namespace tavrin::sandbox
