#pragma once

#include "enrollment/local_enrollment.h"
#include "gui/wizard/command_lines.h"
#include "gui/wizard/jobs.h"
#include "gui/wizard/model.h"

namespace tavrin::gui {

using enrollment::Enrollment;

/// All that the wizard's flow does to the world, and learns from it.
class WizardHost {
 public:
  virtual ~WizardHost() = default;

  virtual Enrollment enrollment() const = 0;

  /// Its message is to be given to `WizardFlow::on_message`.
  virtual void start(WizardJob::Any job) = 0;

  virtual bool starts_at_login() const = 0;
  virtual void bring_to_front() = 0;
  virtual void close() = 0;

  /// These may throw an `Error`.
  virtual void set_start_at_login(bool on) = 0;
  virtual void write_handoff() = 0;
  virtual void open_link(std::string_view url) = 0;
  virtual std::optional<Path> browse_for_key() = 0;
};

/// The wizard as a state machine. At most one job runs, and only on the page `Working`.
class WizardFlow {
 public:
  WizardFlow(WizardHost& host, std::vector<Path> key_pairs);

  const WizardModel& model() const { return model_; }
  WizardForm& form() { return form_; }

  void perform(const WizardAction& action);
  void on_message(const WorkerMsg::Any& message);

 private:
  struct Work {
    WorkingTexts texts;
    WizardPage fail_page;
    void (WizardFlow::*on_success)() = nullptr;
    bool focus_when_done = false;
  };

  void show(WizardPage page, std::optional<std::string> error = std::nullopt);
  void start(const Work& work, WizardJob::Any job);
  void go_back();
  void proceed();

  void start_reset();
  void show_methods();
  void show_chosen_form();

  void start_cert_enrollment();
  void list_providers();
  void on_providers(const std::vector<std::string>& names);
  void start_sign_in(std::optional<std::string> provider);

  void browse_for_key();
  void check_key_then_enroll();
  void enroll_key_as_it_is();
  void start_key_enrollment(KeyPermissions permissions);

  void finish();
  void set_start_at_login(bool on);

  WizardHost& host_;
  WizardModel model_;
  WizardForm form_;
  std::optional<Work> work_;

  /// The `enroll-cert` that has succeeded. Running it again would be refused.
  CommandLine enrolled_with_;
};

}  // namespace tavrin::gui
