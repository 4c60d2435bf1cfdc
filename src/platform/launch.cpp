/*
 * Tries to start a command as `Independent` and settles for `Attached`, reporting the reason if an
 * error forced that.
 */
#include "platform/launch.h"

#include "platform/job.h"

namespace tavrin::platform {
namespace {

Lifetime longest_lifetime(BreakawayReport report) {
  try {
    if (can_break_away()) return Lifetime::Independent;
  } catch (const IoError& error) {
    report("breakaway_query_failed", error);
  }
  return Lifetime::Attached;
}

}  // namespace

Process spawn_with_breakaway(Command command, BreakawayReport report) {
  command.lifetime = longest_lifetime(report);
  try {
    return Process(command);
  } catch (const IoError& error) {
    if (command.lifetime == Lifetime::Attached) throw;
    // Only a denied permission is read as a refused breakaway; another failure goes to the caller
    // without a second try.
    if (error.kind() != IoErrorKind::PermissionDenied) throw;
    report("breakaway_refused", error);
  }
  command.lifetime = Lifetime::Attached;
  return Process(command);
}

}  // namespace tavrin::platform
