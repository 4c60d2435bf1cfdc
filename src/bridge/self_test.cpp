#include "bridge/self_test.h"

#include "async/timer.h"
#include "base/text.h"
#include "platform/console.h"

namespace tavrin::bridge {
namespace {

using namespace std::chrono_literals;

constexpr auto start_delay = 250ms;
constexpr auto marker = "tavrin-bridge-ok";

std::optional<std::string> find_fault(std::string_view alias, const async::ProcessOutput& ssh) {
  if (!ssh.status.success()) {
    return fmt::format("ssh to {} returned exit {}: {}", alias, ssh.status.code.value_or(-1),
                       decode_lossy(ssh.error));
  }
  if (!is_valid_utf8(ssh.output)) return "ssh self-test stdout was not utf-8";
  if (ssh.output.contains(marker)) return std::nullopt;
  return fmt::format("ssh {} returned 0 but output did not contain '{}'. Output:\n{}", alias,
                     marker, ssh.output);
}

std::string failure_report(std::string_view fault) {
  return fmt::format("[bridge] self-test FAILED: {}", fault);
}

}  // namespace

Task<> bridge_self_test(std::string alias) {
  co_await async::sleep(start_delay);
  const platform::Command ssh{.program = "ssh",
                              .args = {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", alias,
                                       "--", fmt::format("echo {}", marker)}};
  std::string report;
  try {
    report = self_test_report(alias, co_await async::run_process(ssh));
  } catch (const IoError& error) {
    report = failure_report(fmt::format("could not spawn ssh: {}", error));
  }
  platform::err_line("{}", report);
}

std::string self_test_report(std::string_view alias, const async::ProcessOutput& ssh) {
  const auto fault = find_fault(alias, ssh);
  if (fault) return failure_report(*fault);
  return fmt::format("[bridge] self-test ok (ssh {} echo round-trip)", alias);
}

}  // namespace tavrin::bridge
