#pragma once

#include "cli/options.h"
#include "logging/setup.h"

namespace tavrin::cli {

/// Opens the log and writes its header. Throws an `Error` if `--log-file` cannot be created.
void start_logging(const Cli& cli, const logging::SessionHeader& header);

}  // namespace tavrin::cli
