// Works on the user's files and login item as the commands do.

#include "async/runtime.h"
#include "base/text.h"
#include "config/autostart.h"
#include "config/provisioner.h"
#include "config/ssh_config.h"
#include "config/state_file.h"
#include "openssh/host_block.h"
#include "platform/console.h"
#include "platform/environment.h"

using namespace tavrin;
using namespace tavrin::config;
using platform::out_line;

namespace {

Task<> install(identity::ConfigHost host) {
  const identity::ConfigPaths paths = *profile_paths();
  co_await write_managed_ssh_config(paths, render_cert_mode_ssh_config(paths, host));
}

// Each save is awaited before the next begins; a count of zero saves nothing.
Task<> bless_repeatedly(std::string selector, int times) {
  while (times-- > 0) co_await save_blessed_workspace(*default_config_dir(), selector);
}

/// Prints each change of the active workspace, until that is "last".
void watch() {
  // Reads again without a pause, so a value replaced between two reads goes unseen.
  for (std::string seen; seen != "last";) {
    const std::string blessed = load_blessed_workspace(*default_config_dir()).value_or("missing");
    // `exchange` stores the new value and returns the old, so the reads a, a, b, last print a, b,
    // last.
    if (std::exchange(seen, blessed) != blessed) out_line("{}", blessed);
  }
}

// Whatever the action, the resulting state is printed last; an unknown word prints just that.
void autostart(std::string_view action) {
  if (action == "register") autostart_register();
  if (action == "refresh") refresh_login_item();
  if (action == "disable") out_line("removed {}", autostart_disable());
  out_line("enabled {}", autostart_enabled());
}

// Takes the words by value, so that they live in the coroutine's frame and `verb` stays valid
// across each wait. An unknown verb does nothing.
Task<> run(std::vector<std::string> args) {
  const std::string& verb = args.at(1);
  if (verb == "install") co_await install({args.at(2), args.at(3), 2222});
  if (verb == "bless") co_await bless_repeatedly(args.at(2), *parse_decimal<int>(args.at(3)));
  if (verb == "watch") watch();
  if (verb == "provisioner") record_default_provisioner(args.at(2));
  if (verb == "autostart") autostart(args.at(2));
  if (verb == "config-path") {
    const auto style =
        args.at(2) == "windows" ? openssh::PathStyle::Windows : openssh::PathStyle::Posix;
    out_line("{}", openssh::quote_config_path(args.at(3), style));
  }
}

}  // namespace

// The try block spans the whole function, so an `Error` from any verb is printed and gives exit
// status 1.
int main(int argc, char** argv) try {
  async::Runtime().run(run(platform::start_process(argc, argv)));
} catch (const Error& error) {
  platform::err_line("error: {}", error);
  return 1;
}
