#pragma once

#include <optional>
#include <string>
#include <vector>

#include "async/task.h"
#include "identity/profile/config_toml.h"

namespace tavrin::enrollment {

enum class IfEnrolled { Refuse, Ask, Replace };

struct CertEnrollment {
  std::string bootstrap_url;
  std::optional<std::string> host_address;  ///< None for a gateway that is found at login.
  std::string host_user;
  std::optional<std::string> provisioner;
  bool gateway = false;
  IfEnrolled if_enrolled = IfEnrolled::Refuse;
};

struct CertEnrollmentReport {
  identity::ConfigToml profile;
  std::string fingerprint;
  std::vector<std::string> provisioners;
};

/// Pins the authority's root and records the profile. Nothing on this machine changes until all has
/// been fetched and checked; then whoever was signed in is signed out. Throws an `EnrollError`.
Task<CertEnrollmentReport> enroll_cert(CertEnrollment request);

/// The names of the enrolled authority's provisioners, in its order. Throws an `Error`.
Task<std::vector<std::string>> post_enroll_check();

}  // namespace tavrin::enrollment
