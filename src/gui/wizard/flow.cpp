#include "gui/wizard/flow.h"

#include "base/error.h"
#include "base/overloaded.h"
#include "base/text.h"
#include "gui/wizard/keys.h"

namespace tavrin::gui {
namespace {

using enum WizardPage;

constexpr WorkingTexts registering{"Registering this computer with Vorandel…"};
constexpr WorkingTexts validating{"Validating…"};
constexpr WorkingTexts removing{"Removing your existing setup…"};
constexpr WorkingTexts signing_in{"Signing in…", "Complete sign-in in your browser to continue."};

/// For conveniences, whose failure is not worth the user's attention.
void attempt(auto action) try { action(); } catch (const Error&) {
  return;
}

}  // namespace

WizardFlow::WizardFlow(WizardHost& host, std::vector<Path> key_pairs)
    : host_(host),
      model_{.key_pairs = std::move(key_pairs)},
      form_{.key_path = default_key(model_.key_pairs)} {}

void WizardFlow::perform(const WizardAction& action) {
  using enum WizardAction::Kind;
  switch (action.kind) {
    case Back: return go_back();
    case Proceed: return proceed();
    case PickProvider: return start_sign_in(action.target);
    case BrowseForKey: return browse_for_key();
    case OpenLink: return attempt([&] { host_.open_link(action.target); });
    case ToggleStartAtLogin: return set_start_at_login(!model_.start_at_login);
  }
}

void WizardFlow::on_message(const WorkerMsg::Any& message) {
  const Work work = std::exchange(work_, std::nullopt).value();
  std::visit(Overloaded{
                 [&](WorkerMsg::Succeeded) { (this->*work.on_success)(); },
                 [&](const WorkerMsg::Failed& failed) { show(work.fail_page, failed.line); },
                 [&](const WorkerMsg::Providers& providers) { on_providers(providers.names); },
                 [&](const WorkerMsg::KeyRefused& refused) {
                   model_.perm_problem = refused.reason;
                   show(FixKeyPermissions);
                 },
             },
             message);
  if (work.focus_when_done) host_.bring_to_front();
}

void WizardFlow::show(WizardPage page, std::optional<std::string> error) {
  model_.page = page;
  model_.error = std::move(error);
}

void WizardFlow::start(const Work& work, WizardJob::Any job) {
  work_ = work;
  model_.working = work.texts;
  show(Working);
  host_.start(std::move(job));
}

void WizardFlow::go_back() {
  form_.pending_method.reset();
  switch (model_.page) {
    case AlreadyEnrolled:
    case ChooseMethod: return show(Welcome);
    case SignInForm:
    case SshKeyForm:
    case ChooseProvider: return show(ChooseMethod);
    case FixKeyPermissions: return show(SshKeyForm);
    default: return;
  }
}

void WizardFlow::proceed() {
  switch (model_.page) {
    case Welcome:
      return show(host_.enrollment() == Enrollment::None ? ChooseMethod : AlreadyEnrolled);
    case AlreadyEnrolled: return start_reset();
    case ChooseMethod: return show_chosen_form();
    case SignInForm: return start_cert_enrollment();
    case SshKeyForm: return check_key_then_enroll();
    case FixKeyPermissions: return start_key_enrollment(KeyPermissions::Fix);
    case Done: attempt([&] { host_.write_handoff(); }); return host_.close();
    default: return;
  }
}

void WizardFlow::start_reset() {
  enrolled_with_.clear();
  WizardJob::CommandChain chain;
  if (host_.enrollment() == Enrollment::Certificate) chain.commands.push_back({"logout"});
  chain.commands.push_back({"unenroll"});
  start({removing, AlreadyEnrolled, &WizardFlow::show_methods}, chain);
}

void WizardFlow::show_methods() { show(ChooseMethod); }

void WizardFlow::show_chosen_form() {
  const auto method = std::exchange(form_.pending_method, std::nullopt);
  if (method) show(method == AuthMethod::SignIn ? SignInForm : SshKeyForm);
}

void WizardFlow::start_cert_enrollment() {
  if (trim(form_.enrollment_url).empty()) return show(SignInForm, "Enter the enrollment URL.");
  const CommandLine command = enroll_cert_command(form_);
  if (command == enrolled_with_) return list_providers();
  start({registering, SignInForm, &WizardFlow::list_providers}, WizardJob::CommandChain{{command}});
}

void WizardFlow::list_providers() {
  enrolled_with_ = enroll_cert_command(form_);
  start({registering, SignInForm}, WizardJob::ListProviders{});
}

void WizardFlow::on_providers(const std::vector<std::string>& names) {
  if (names.size() <= 1) return start_sign_in(std::nullopt);
  model_.providers = names;
  show(ChooseProvider);
}

void WizardFlow::start_sign_in(std::optional<std::string> provider) {
  start({.texts = signing_in,
         .fail_page = SignInForm,
         .on_success = &WizardFlow::finish,
         .focus_when_done = true},
        WizardJob::SignIn{std::move(provider)});
}

void WizardFlow::browse_for_key() try {
  if (const auto key = host_.browse_for_key()) {
    form_.key_path = *key;
    model_.error.reset();
  }
} catch (const Error& error) {
  model_.error = fmt::format("Error: {}", error);
}

void WizardFlow::check_key_then_enroll() {
  const std::string_view key = trim(form_.key_path.string());
  if (trim(form_.bootstrap).empty() || key.empty()) {
    return show(SshKeyForm, "Enter the bootstrap string and pick your SSH key.");
  }
  start({validating, SshKeyForm, &WizardFlow::enroll_key_as_it_is}, WizardJob::CheckKey{key});
}

void WizardFlow::enroll_key_as_it_is() { start_key_enrollment(KeyPermissions::Keep); }

void WizardFlow::start_key_enrollment(KeyPermissions permissions) {
  start({validating, SshKeyForm, &WizardFlow::finish},
        WizardJob::CommandChain{{enroll_key_command(form_, permissions)}});
}

void WizardFlow::finish() {
  show(Done);
  attempt([&] { host_.write_handoff(); });
  set_start_at_login(true);
}

void WizardFlow::set_start_at_login(bool on) {
  try {
    host_.set_start_at_login(on);
    model_.login_item_error.reset();
  } catch (const Error& error) {
    model_.login_item_error = fmt::format("Start at login: {}", error);
  }
  model_.start_at_login = host_.starts_at_login();
}

}  // namespace tavrin::gui
