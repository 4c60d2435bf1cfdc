#include "platform/job.h"

#include <atomic>

#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

std::atomic<bool> in_own_job = false;

bool may_be_in_job() {
  BOOL in_job = FALSE;
  return !IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) || in_job;
}

}  // namespace

void create_kill_on_close_job() {
  Handle job = Handle::checked(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  check(SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                sizeof limits));
  check(AssignProcessToJobObject(job.get(), GetCurrentProcess()));
  job.release();  // Closing it would end this process.
  in_own_job = true;
}

bool can_break_away() {
  if (in_own_job) return true;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits,
                                nullptr)) {
    return (limits.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_BREAKAWAY_OK) != 0;
  }
  const IoError error = last_os_error();
  if (may_be_in_job()) throw error;
  return false;
}

std::optional<Command> tree_kill_command(std::uint32_t process_id) {
  return Command{.program = "taskkill", .args = {"/T", "/F", "/PID", std::to_string(process_id)}};
}

}  // namespace tavrin::platform
