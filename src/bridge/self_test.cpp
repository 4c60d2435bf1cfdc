#include "bridge/self_test.h"

#include "async/timer.h"
#include "base/text.h"
#include "config/ssh_config.h"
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

std::vector<std::string> ssh_destination(std::uint16_t port) {
  if (port == config::default_bridge_port) return {std::string(config::bridge_alias)};
  return {"-p", std::to_string(port), std::string(config::bridge_alias)};
}

Task<> bridge_self_test(std::vector<std::string> destination) {
  co_await async::sleep(start_delay);
  platform::Command ssh{.program = "ssh",
                        .args = {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10"}};
  ssh.args.insert(ssh.args.end(), destination.begin(), destination.end());
  ssh.args.insert(ssh.args.end(), {"--", fmt::format("echo {}", marker)});
  std::string report;
  try {
    report = self_test_report(config::bridge_alias, co_await async::run_process(ssh));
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
