#pragma once

namespace tavrin::enrollment {

/// As far as local files tell.
enum class Enrollment { None, SignedOut, Certificate, Key };

Enrollment detect_enrollment();

}  // namespace tavrin::enrollment
