#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "logging/setup.h"

namespace tavrin::logging {

enum class ExportErrorKind { Directory, File, Write };

/// Its message is the system's; the kind tells which step failed.
using ExportError = ErrorOf<ExportErrorKind>;

struct ExportOutcome {
  /// The archive, or the combined file if it could not be compressed.
  Path path;
  /// What could not be cleaned up.
  std::optional<std::string> note;
};

/// Gathers every log of the directory into one file, in a new folder below "exports". Blocks. A
/// failure throws an `ExportError` and leaves nothing behind.
ExportOutcome export_log_archive(const LogLocation& logs);

}  // namespace tavrin::logging
