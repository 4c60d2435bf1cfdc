#pragma once

#include "base/error.h"
#include "logging/log.h"

namespace tavrin::logging {

/// The report to pass to the launchers of platform/launch.h, which cannot log for themselves.
inline void log_breakaway(std::string_view event, const IoError& detail) {
  emit_info_record("tavrin::win_job", event, {{"detail", detail}});
}

}  // namespace tavrin::logging
