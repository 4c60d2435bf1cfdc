#pragma once

#include "platform/windows/win32.h"

namespace tavrin::platform {

/// What Windows' own ssh-keygen gives a new key, and OpenSSH accepts for a private one: the
/// current user as owner, and a protected access list with full control for that user, SYSTEM and
/// the Administrators group alone.
class PrivateDescriptor {
 public:
  PrivateDescriptor();
  PrivateDescriptor(const PrivateDescriptor&) = delete;
  PrivateDescriptor& operator=(const PrivateDescriptor&) = delete;
  ~PrivateDescriptor() { LocalFree(descriptor_); }

  /// For a new file.
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

  /// Sets owner and access list of an existing file in one step. Throws an `IoError` that gives
  /// the system's reason.
  void apply_to(const Path& file) const;

  /// Sets the access list alone, which takes no right to change the owner. Throws as `apply_to`.
  void apply_access_list_to(const Path& file) const;

  /// Whether the file's owner is one that OpenSSH accepts for a private key: the current user,
  /// SYSTEM, the Administrators group or TrustedInstaller. Throws an `IoError`.
  static bool has_accepted_owner(const Path& file);

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace tavrin::platform
