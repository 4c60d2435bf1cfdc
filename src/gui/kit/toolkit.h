#pragma once

#include <bit>
#include <cmath>
#include <functional>

#include <imgui.h>
#include <imgui_internal.h>

#include "gui/kit/context.h"

// Between our logical pixels and the toolkit's physical ones. Only the kit includes this.
namespace tavrin::gui {

inline ImU32 packed(Colour colour) { return std::bit_cast<ImU32>(colour); }

inline ImVec2 physical(Point point, float scale) { return {point.x * scale, point.y * scale}; }
inline Point logical(ImVec2 point, float scale) { return {point.x / scale, point.y / scale}; }

/// On whole pixels, where edges and glyphs are sharp.
inline ImVec2 snapped(Point point, float scale) {
  return {std::round(point.x * scale), std::round(point.y * scale)};
}

inline ImRect snapped(Rect rect, float scale) {
  return {snapped(rect.origin(), scale), snapped(rect.at(1, 1), scale)};
}

/// Draws into a bare toolkit window as large as ours, which takes the pointer from earlier layers.
inline void in_layer(const char* name, ImGuiWindowFlags flags, const std::function<void()>& draw) {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  ImGui::Begin(name, nullptr,
               flags | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollWithMouse);
  draw();
  ImGui::End();
}

}  // namespace tavrin::gui
