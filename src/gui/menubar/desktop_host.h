#pragma once

#include <map>

#include "gui/handoff.h"
#include "gui/kit/window.h"
#include "gui/menubar/controller.h"
#include "gui/runner/runner.h"

namespace tavrin::gui {

/// The controller's host on a real machine.
class DesktopHost final : public Host {
 public:
  /// Something that happened on another thread, to be told to the controller on the window's.
  using Event = std::function<void(Controller&)>;

  DesktopHost(Window& window, Theme theme);

  /// Stops the children, unless `shut_down` has.
  ~DesktopHost() override;

  /// Stops the children, and waits for them within their grace. The windows that it has opened
  /// stay.
  void shut_down();

  /// For any thread, for as long as it likes.
  std::function<void()> sender_of(Event event) const;
  void deliver_events(Controller& controller);

  Instant now() const override { return std::chrono::steady_clock::now(); }
  WallTime wall_now() const override { return tavrin::wall_now(); }
  Enrollment enrollment() const override { return enrollment::detect_enrollment(); }
  bool sandbox_was_left_running() const override;
  bool take_wizard_handoff() override;

  RunId start_child(RunnerOp op, Arguments args) override;
  void stop_child(RunnerOp op) override { runner_.stop(op); }
  RunId start_probe() override;
  RunId start_codex_check() override;
  void start_unmount() override;
  bool start_export() override;

  void open_window(Arguments args) override;
  void open_console() override;
  void toggle_start_at_login() override;

  void show_window() override { window_.show(); }
  void minimize_window() override { window_.minimize(); }
  void quit() override { window_.close(); }

 private:
  /// Runs a job on the runner, and tells the controller its result.
  template <typename Result>
  RunId start_job(Task<Result> (*job)(Spawner, const async::Event&),
                  void (Controller::*report)(RunId, Result));

  Window& window_;
  Theme theme_;
  std::shared_ptr<WindowQueue<Event>> events_;
  Runner runner_;
  RunId last_run_ = 0;
  std::map<std::string, platform::Process> windows_;
  HandoffWatch handoff_;
  bool shut_down_ = false;
};

}  // namespace tavrin::gui
