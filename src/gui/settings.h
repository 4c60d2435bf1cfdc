#pragma once

#include <string_view>

// The organisation's addresses. They are options of the build: see cmake/gui.cmake.
namespace tavrin::gui {

std::string_view console_workspaces_url();
std::string_view editor_extension_url();
std::string_view codex_installer_url();

/// Shown in the wizard's empty fields.
const char* example_enrollment_url();
const char* example_dev_host();

}  // namespace tavrin::gui
