#pragma once

namespace tavrin::platform {

/// Makes this process the tray of the user's session until it ends, unless another process is that
/// already: then returns false, having asked that one to show its window if `show_other`.
bool claim_session_tray(bool show_other);

}  // namespace tavrin::platform
