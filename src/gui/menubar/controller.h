#pragma once

#include <functional>

#include "gui/menubar/actions.h"
#include "gui/menubar/codex_check.h"
#include "gui/menubar/probes.h"
#include "gui/menubar/services.h"

namespace tavrin::gui {

enum class MenuAction { ExportLogs, QuitRequested, ToggleStartAtLogin };

/// The tray's state machine: events come in through these calls, effects go out to the host, and
/// the window shows `model`. What the sandbox does is in controller.cpp, what the user does in
/// controller_input.cpp.
class Controller {
 public:
  Controller(Host& host, bool at_login)
      : host_(host), startup_(at_login ? Startup::ResumesSandbox : Startup::OpensWizard) {}

  WindowModel model() const;

  /// At least twice a second, and before the events that have come since.
  void tick();

  void on_runner_event(const RunnerEvent& event);
  void on_probe_result(RunId run, StatusSnapshot status);
  void on_codex_result(RunId run, CodexState result) { codex_.on_result(run, result); }
  void on_export_end(std::optional<std::string> message);

  void on_icon_pressed();
  void on_menu(MenuAction action);
  void on_focus(bool focused);
  void on_close_request();
  void perform(const WindowAction& action);

 private:
  /// A quiet refresh keeps the present panel until the answer is there.
  enum class Refresh { Quiet, Visible };

  /// What is left of the start: the first status opens the wizard if there is no enrollment, and
  /// the first that is no error, while no action runs, starts a sandbox that the user left running.
  enum class Startup { OpensWizard, ResumesSandbox, Over };

  void refresh_status(Refresh refresh);
  void on_new_status();
  void on_resume(std::chrono::seconds gap);
  void expire_sign_in(WallTime now);
  void resume_desired_running();
  void bless_only_candidate();
  void start_action(Action action);
  void on_action_end(const ActionEnd& end);
  void stop_services();

  bool confirm(Pending step, Pending previous);
  void browse_files();
  void reset_connector();
  void export_logs();
  void open_window(const std::vector<std::string>& args);
  void open_wizard();
  void open_console();

  /// A failure becomes the notice "<what>: <error>".
  void attempt(std::string_view what, const std::function<void()>& effect);

  Host& host_;
  Services services_{host_};
  Actions actions_{host_};
  Probes probes_{host_};
  CodexCheck codex_{host_};

  StatusSnapshot status_;
  std::optional<std::string> notice_;
  Pending pending_ = Pending::Nothing;
  std::optional<WallTime> last_wall_clock_;
  std::optional<Instant> last_focus_refresh_;
  Startup startup_;
  bool minimize_when_not_enrolled_ = false;
  bool auto_bless_due_ = false;
  bool auto_bless_done_ = false;
  bool exporting_ = false;
  bool was_focused_ = false;
  bool quit_requested_ = false;
};

}  // namespace tavrin::gui
