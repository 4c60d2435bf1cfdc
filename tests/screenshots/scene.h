#pragma once

#include <string>
#include <vector>

#include "gui/rig.h"

namespace tavrin::test {

/// Becomes <name>.png, with the light look on the left and the dark one on the right.
struct Scene {
  std::string name;
  gui::Size size;
  gui::Draw draw;
  std::function<void(Rig&)> prepare = [](Rig&) {};
};

/// Each file of this folder has one of these at namespace scope.
struct Scenes {
  explicit Scenes(std::vector<Scene> (*make)()) { makers.push_back(make); }

  static inline constinit std::vector<std::vector<Scene> (*)()> makers;
};

}  // namespace tavrin::test
