#pragma once

#include "async/task.h"
#include "gui/wizard/jobs.h"

namespace tavrin::gui {

/// Every `Error` becomes `Failed`. Cancelling kills the child that is running.
Task<WorkerMsg::Any> run_wizard_job(WizardJob::Any job);

/// One line about a command of ours that has failed, from what it wrote to its standard error.
std::string describe_child_failure(std::string_view command, std::string_view error_output);

}  // namespace tavrin::gui
