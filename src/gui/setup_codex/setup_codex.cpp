#include "gui/setup_codex/setup_codex.h"

#include "gui/kit/instructions.h"
#include "gui/kit/window.h"
#include "gui/setup_codex/flow.h"
#include "gui/setup_codex/panes.h"
#include "gui/setup_codex/task.h"
#include "logging/breakaway.h"
#include "platform/launch.h"

namespace tavrin::gui {
namespace {

class CodexWindow final : public WindowContents, CodexHost {
 public:
  CodexWindow(Window& window, bool in_codex)
      : window_(window), tasks_(window.waker()), flow_(*this, in_codex) {}

  void tick() override {
    for (const CodexTaskEvent::Any& event : tasks_.take_events()) flow_.on_event(event);
  }

  void draw(Ui& ui) override {
    if (const auto action = codex_ui(ui, flow_.model())) flow_.perform(*action);
  }

 private:
  void run(std::string command) override { tasks_.spawn_codex_command(std::move(command)); }
  void bring_to_front() override { window_.show(); }

  void open_link(std::string_view url) override {
    platform::open_url_with_handler(url, logging::log_breakaway);
  }

  void open_codex_settings() override {
    platform::open_url("codex://settings/connections", logging::log_breakaway);
  }

  Window& window_;
  CodexTasks tasks_;
  CodexFlow flow_;
};

}  // namespace

void run_setup_codex(Theme theme, bool in_codex) {
  Window window(
      {.title = "Connect Codex", .size = tool_window_size, .theme = theme, .always_on_top = true});
  CodexWindow contents(window, in_codex);
  window.run(contents);
}

}  // namespace tavrin::gui
