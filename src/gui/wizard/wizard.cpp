/*
 * Opens the wizard's window and ties the flow, which decides what happens, to the system and to
 * the jobs. Each draw passes the user's action to the flow, which reaches the outside through the
 * `WizardHost` overrides. A job runs on the runner and puts its result into a queue, which `tick`
 * empties into the flow.
 */
#include "gui/wizard/wizard.h"

#include "config/autostart.h"
#include "gui/handoff.h"
#include "gui/kit/window.h"
#include "gui/runner/runner.h"
#include "gui/wizard/flow.h"
#include "gui/wizard/keys.h"
#include "gui/wizard/pages/wizard_window.h"
#include "gui/wizard/workers.h"
#include "logging/breakaway.h"
#include "platform/launch.h"

namespace tavrin::gui {
namespace {

using Messages = WindowQueue<WorkerMsg::Any>;

// Both parameters are taken by value, so the coroutine keeps the job and the queue alive until it
// ends.
Task<> work_and_report(WizardJob::Any job, std::shared_ptr<Messages> messages) {
  messages->send(co_await run_wizard_job(std::move(job)));
}

class WizardApp final : public WindowContents, WizardHost {
 public:
  explicit WizardApp(Window& window) : window_(window) {}

  void tick() override {
    for (const WorkerMsg::Any& message : messages_->take_all()) flow_.on_message(message);
  }

  void draw(Ui& ui) override {
    if (const auto action = wizard_ui(ui, flow_.model(), flow_.form())) flow_.perform(*action);
  }

 private:
  Enrollment enrollment() const override { return enrollment::detect_enrollment(); }
  bool starts_at_login() const override { return config::autostart_enabled(); }
  void bring_to_front() override { window_.show(); }
  void close() override { window_.close(); }
  void write_handoff() override { write_wizard_handoff(); }
  std::optional<Path> browse_for_key() override { return gui::browse_for_key(); }

  void start(WizardJob::Any job) override {
    // Captures copies instead of `this`, so a running job does not refer to the app.
    runner_.spawn([job, messages = messages_] { return work_and_report(job, messages); });
  }

  void set_start_at_login(bool on) override {
    if (on) {
      config::autostart_register();
    } else {
      config::autostart_disable();
    }
  }

  void open_link(std::string_view url) override {
    platform::open_url_with_handler(url, logging::log_breakaway);
  }

  // The order of these members matters: the queue and the runner are built from the window's
  // waker, and the flow comes last because it is given this object as its host. Destruction runs
  // the other way, flow first.
  Window& window_;
  std::shared_ptr<Messages> messages_ = std::make_shared<Messages>(window_.waker());
  Runner runner_{window_.waker(), {}};
  WizardFlow flow_{*this, list_ssh_keypairs()};
};

}  // namespace

void run_wizard(Theme theme) {
  Window window({.title = "Set up Vorandel Connector", .size = wizard_size, .theme = theme});
  // Declared after the window, so that the app, which holds a reference to it, is destroyed first.
  WizardApp app(window);
  window.run(app);
}

}  // namespace tavrin::gui
