#pragma once

namespace tavrin::gui {

/// As far as local files tell.
enum class Enrollment { None, SignedOut, Certificate, Key };

Enrollment detect_enrollment();

}  // namespace tavrin::gui
