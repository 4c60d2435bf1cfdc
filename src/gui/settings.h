#pragma once

#include <string_view>

// The organisation's addresses. They are options of the build: see cmake/gui.cmake.
namespace tavrin::gui {

std::string_view console_workspaces_url();

}  // namespace tavrin::gui
