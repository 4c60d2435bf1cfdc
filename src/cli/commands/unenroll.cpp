#include "enrollment/unenroll.h"

#include "cli/commands/commands.h"
#include "cli/print/enrollment.h"
#include "cli/print/errors.h"
#include "enrollment/error.h"

namespace tavrin::cli {

Task<int> run_command(Unenroll /*options*/) {
  try {
    const auto removals = co_await enrollment::unenroll();
    print_removals(removals);
    for (const enrollment::Removal& removal : removals) {
      if (removal.was_present.has_value()) continue;
      throw enrollment::io_failure(Error(
          fmt::format("could not remove {}: {}", removal.location, removal.was_present.error())));
    }
    co_return exit_success;
  } catch (const Error& error) {
    co_return print_error_chain("unenroll", error);
  }
}

}  // namespace tavrin::cli
