#include "gui/setup_codex/flow.h"

#include "base/error.h"
#include "base/overloaded.h"
#include "base/text.h"
#include "gui/settings.h"

namespace tavrin::gui {
namespace {

constexpr std::size_t max_output_lines = 200;

// Not piped into the shell, which would run a download that was cut off and hide curl's failure.
std::string install_command() {
  return fmt::format(R"(script=$(mktemp) && trap 'rm -f "$script"' EXIT && )"
                     R"(curl -fsSL --proto =https --proto-redir =https -o "$script" '{}' && )"
                     R"(sh "$script" </dev/null)",
                     codex_installer_url());
}

}  // namespace

CodexFlow::CodexFlow(CodexHost& host, bool in_codex) : host_(host) {
  if (in_codex) {
    model_.pane = CodexPane::Done;
  } else {
    start(Step::Install);
  }
}

void CodexFlow::perform(const CodexAction& action) {
  using enum CodexAction::Kind;
  switch (action.kind) {
    case Retry: return start(step_ == Step::SignIn ? Step::SignIn : Step::Install);
    case OpenLink: return open_link(action.link);
    case OpenSettings: return open_settings();
  }
}

void CodexFlow::on_event(const CodexTaskEvent::Any& event) {
  std::visit(Overloaded{
                 [&](const CodexTaskEvent::StdoutLine& line) { on_stdout(line.text); },
                 [&](const CodexTaskEvent::StderrLine& line) { on_stderr(line.text); },
                 [&](CodexTaskEvent::Finished finished) { on_finished(finished.success); },
             },
             event);
}

void CodexFlow::start(Step step) {
  step_ = step;
  model_ = {.pane = step == Step::SignIn ? CodexPane::SignIn : CodexPane::Install};
  last_stderr_.reset();
  marker_seen_ = false;
  switch (step) {
    case Step::Install: return host_.run(install_command());
    case Step::SignOut: return host_.run("codex logout");
    case Step::SignIn: return host_.run("codex login --device-auth");
  }
}

void CodexFlow::on_stdout(const std::string& line) {
  if (step_ == Step::Install) marker_seen_ |= line.contains("installed successfully");
  model_.output.push_back(line);
  if (model_.output.size() > max_output_lines) model_.output.pop_front();
}

void CodexFlow::on_stderr(const std::string& line) {
  if (step_ == Step::SignOut) {
    marker_seen_ |= line.contains("Not logged in") || line.contains("Successfully logged out");
  }
  if (step_ == Step::SignIn) marker_seen_ |= line.contains("Successfully logged in");
  if (!trim(line).empty()) last_stderr_ = line;
}

void CodexFlow::on_finished(bool success) {
  const bool signing_in = step_ == Step::SignIn;
  if (signing_in) host_.bring_to_front();
  if (success && marker_seen_) return advance();
  model_.error = last_stderr_.value_or(fmt::format("{} exited without the expected success marker.",
                                                   signing_in ? "Sign-in" : "Install"));
}

void CodexFlow::advance() {
  switch (step_) {
    case Step::Install: return start(Step::SignOut);
    case Step::SignOut: return start(Step::SignIn);
    case Step::SignIn: model_ = {.pane = CodexPane::Done};
  }
}

void CodexFlow::open_link(std::string_view url) try { host_.open_link(url); } catch (const Error&) {
  // The address stays on the screen, and the sign-in is still waiting for it.
}

void CodexFlow::open_settings() try {
  model_.error.reset();
  host_.open_codex_settings();
} catch (const Error& error) {
  model_.error = fmt::format("Couldn't open Codex: {}", error);
}

}  // namespace tavrin::gui
