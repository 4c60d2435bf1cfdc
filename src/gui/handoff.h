#pragma once

// An empty file by which the wizard tells the tray that it has finished.
namespace tavrin::gui {

/// Throws an `IoError`.
void write_wizard_handoff();

/// Whether the flag was there. It is removed.
bool take_wizard_handoff();

}  // namespace tavrin::gui
