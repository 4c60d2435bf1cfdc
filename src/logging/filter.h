#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "logging/log.h"

namespace tavrin::logging {

std::string_view level_name(Level level);

/// Directives such as "info,tavrin::gateway=debug". A target matches every target that begins with
/// it, and the longest match decides.
class Filter {
 public:
  /// None if any directive is bad.
  static std::optional<Filter> parse(std::string_view directives);

  bool passes(Level level, std::string_view target) const;

 private:
  /// No level is "off".
  std::map<std::string, std::optional<Level>> thresholds_;
};

/// From `TAVRIN_LOG` and `TAVRIN_LOG_PASSTHROUGH_FILTER`, else the built-in lists.
Filter console_log_filter();
Filter file_log_filter();

}  // namespace tavrin::logging
