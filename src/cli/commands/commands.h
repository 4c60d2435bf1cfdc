#pragma once

#include "async/task.h"
#include "base/error.h"
#include "cli/options.h"

// Each command's body is in the file of its name.
namespace tavrin::cli {

/// A verb runs on the process's runtime and gives the exit status. An `Error` that escapes it is
/// printed as "error: <message>", with status 1.
Task<int> run_command(EnrollCert options);
Task<int> run_command(EnrollKey options);
Task<int> run_command(Unenroll options);
Task<int> run_command(Login options);
Task<int> run_command(Renew options);
Task<int> run_command(Logout options);
Task<int> run_command(Up options);
Task<int> run_command(Down options);
Task<int> run_command(Destroy options);
Task<int> run_command(Status options);
Task<int> run_command(Bless options);
Task<int> run_command(Bridge options);
Task<int> run_command(CheckCodex options);
Task<int> run_command(Share options);
Task<int> run_command(Mount options);
Task<int> run_command(Unmount options);

/// A window runs on the main thread, which has no runtime, until it is closed or throws an `Error`.
void run_command(Menubar options);
void run_command(Wizard options);
void run_command(ConnectClaude options);
void run_command(SetupCodex options);

}  // namespace tavrin::cli
