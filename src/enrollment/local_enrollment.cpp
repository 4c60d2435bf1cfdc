/*
 * Derives the enrollment from the detected auth mode; in any mode but `Key`, a missing user
 * certificate means signed out.
 */
#include "enrollment/local_enrollment.h"

#include "config/paths.h"
#include "config/state_file.h"

namespace tavrin::enrollment {

Enrollment detect_enrollment() {
  const auto mode = config::detect_auth_mode();
  if (!mode) return Enrollment::None;
  if (mode == config::AuthMode::Key) return Enrollment::Key;
  return config::user_cert_present() ? Enrollment::Certificate : Enrollment::SignedOut;
}

}  // namespace tavrin::enrollment
