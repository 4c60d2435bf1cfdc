#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tavrin::gui {

/// The kinds of supervised child. At most one of each runs at a time.
enum class RunnerOp { Action, Bridge, Share };

constexpr std::string_view op_name(RunnerOp op) {
  return std::array{"Action", "Bridge", "Share"}.at(std::to_underlying(op));
}

/// Tells a piece of work from those that it has superseded, whose reports may still arrive.
using RunId = std::uint64_t;

/// A run gives its `Output` lines, the first of which echoes the command, and then `Exited`; or
/// only `Failed`, if it never started.
struct RunnerEvent {
  struct Output {
    std::string line;
  };
  struct Exited {
    std::optional<int> code;
  };
  struct Failed {
    std::string message;
  };
  using Report = std::variant<Output, Exited, Failed>;

  RunnerOp op;
  RunId run;
  Report report;
};

}  // namespace tavrin::gui
