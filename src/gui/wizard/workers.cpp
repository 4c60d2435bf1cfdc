/*
 * Carries out the wizard's jobs and turns the outcome into one message. `run_wizard_job` picks the
 * `work` overload for the job's type; some overloads run this program again as a child process,
 * others call its libraries directly. An `Error` that an overload lets through becomes a `Failed`
 * message, and for a child its text is condensed from standard error.
 */
#include "gui/wizard/workers.h"

#include <algorithm>

#include "async/blocking.h"
#include "async/context.h"
#include "base/text.h"
#include "config/provisioner.h"
#include "enrollment/enroll_cert.h"
#include "gui/runner/own_command.h"
#include "identity/profile/key_permissions.h"

namespace tavrin::gui {
namespace {

constexpr std::string_view error_prefix = "error:";

std::string_view without_prefix(std::string_view line) {
  for (const std::string_view prefix : {error_prefix, std::string_view("caused by:")}) {
    if (line.starts_with(prefix)) return trim(line.substr(prefix.size()));
  }
  return trim(line);
}

platform::Command locate(const CommandLine& args) try {
  return own_command(args);
} catch (const IoError& error) {
  throw Error(fmt::format("locate tavrin binary: {}", error));
}

Task<> run_tavrin_child(CommandLine args) {
  // Needs at least one argument, as the first one names the command in the messages. `locate` runs
  // before the context is added, so its error keeps its own wording.
  const async::ProcessOutput ended = co_await async::with_context(
      fmt::format("run `tavrin {}`", args.front()), async::run_process(locate(args)));
  if (!ended.status.success()) throw Error(describe_child_failure(args.front(), ended.error));
}

Task<WorkerMsg::Any> work(WizardJob::CommandChain job) {
  // One after the other: the first failure throws, and the commands after it are not started.
  for (const CommandLine& args : job.commands) co_await run_tavrin_child(args);
  co_return WorkerMsg::Succeeded{};
}

Task<WorkerMsg::Any> work(WizardJob::ListProviders /*job*/) {
  co_return WorkerMsg::Providers{
      co_await async::with_context("list providers", enrollment::post_enroll_check())};
}

// The choice reaches `login` through the profile, so that later sign-ins keep to it.
Task<WorkerMsg::Any> work(WizardJob::SignIn job) {
  if (job.provider) {
    // Has to finish before the child starts, as `login` gets no argument that names the provider.
    co_await async::with_context("record provisioner", async::run_blocking([name = *job.provider] {
                                   config::record_default_provisioner(name);
                                 }));
  }
  co_await run_tavrin_child({"login"});
  co_return WorkerMsg::Succeeded{};
}

Task<WorkerMsg::Any> work(WizardJob::CheckKey job) {
  try {
    const auto reason = co_await identity::check_key_permissions(job.key);
    if (reason) co_return WorkerMsg::KeyRefused{*reason};
  } catch (const Error&) {
    // The enrollment reports what is wrong with the key.
  }
  co_return WorkerMsg::Succeeded{};
}

}  // namespace

Task<WorkerMsg::Any> run_wizard_job(WizardJob::Any job) {
  try {
    // The task is awaited inside the `try`, because its errors surface only then.
    co_return co_await std::visit([](auto one) { return work(std::move(one)); }, std::move(job));
  } catch (const Error& error) {
    co_return WorkerMsg::Failed{fmt::format("Error: {}", error)};
  }
}

std::string describe_child_failure(std::string_view command, std::string_view error_output) {
  const std::string text = decode_lossy(error_output);
  const std::vector<std::string_view> lines = split_lines(text);
  // Searches backwards, so the chain starts at the last line with the prefix and earlier ones are
  // left out.
  const auto found = std::find_if(lines.rbegin(), lines.rend(), [](std::string_view line) {
    return line.starts_with(error_prefix);
  });
  if (found == lines.rend()) {
    return fmt::format("`tavrin {}` failed: {}", command, lines.empty() ? "failed" : lines.back());
  }
  std::vector<std::string_view> chain;
  // `found.base()` is one past the line found, hence `prev`. The lines "error: a", "error: b" and
  // "caused by: c" give "b — c".
  std::transform(std::prev(found.base()), lines.end(), std::back_inserter(chain), without_prefix);
  return fmt::format("{}", fmt::join(chain, " — "));
}

}  // namespace tavrin::gui
