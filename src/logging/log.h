#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

// How the program logs. Any thread may call these at any time; they never fail, and they do nothing
// before the log is set up. Register a secret (logging/redaction.h) before it can reach a field.
namespace tavrin::logging {

enum class Level { Trace, Debug, Info, Warn, Error };

/// A number, a boolean, a list of texts or a missing optional (null) keeps its JSON type. Anything
/// else that can be formatted, such as an error or a path, becomes that text.
struct FieldValue {
  using Texts = std::vector<std::string>;

  template <typename T>
  FieldValue(const T& from) {
    if constexpr (std::same_as<T, bool> || std::same_as<T, Texts> || std::is_null_pointer_v<T>) {
      value = from;
    } else if constexpr (std::integral<T>) {
      value = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>{from};
    } else if constexpr (std::floating_point<T>) {
      value = double{from};
    } else {
      value = fmt::format("{}", from);
    }
  }

  template <typename T>
  FieldValue(const std::optional<T>& from) : FieldValue(from ? FieldValue(*from) : nullptr) {}

  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Texts> value;
};

struct Field {
  std::string_view key;
  FieldValue value;
};

using Fields = std::vector<Field>;

/// What begins each line that an event writes to the console, before a space and its message.
inline constexpr std::string_view console_tag = "[identity]";

/// The source of events, which pass the console's filter and the session log's:
///
///     constexpr logging::Logger logger("tavrin::gateway");
///     logger.warn("redeem failed; retrying", {{"attempt", attempt}, {"error", error}});
///
/// A message that is not empty is the record's field `message`. The field `event` names the record,
/// which is otherwise called "trace".
class Logger {
 public:
  explicit constexpr Logger(std::string_view target) : target_(target) {}

  /// Whether an event would go anywhere. Ask first where building one costs too much.
  bool enabled(Level level) const;

  void log(Level level, std::string_view message, const Fields& fields = {}) const;

  /// For a line whose structured counterpart goes to the session log by another road.
  void log_to_console(Level level, std::string_view message, const Fields& fields = {}) const;

  void trace(std::string_view message, const Fields& fields = {}) const {
    log(Level::Trace, message, fields);
  }
  void debug(std::string_view message, const Fields& fields = {}) const {
    log(Level::Debug, message, fields);
  }
  void info(std::string_view message, const Fields& fields = {}) const {
    log(Level::Info, message, fields);
  }
  void warn(std::string_view message, const Fields& fields = {}) const {
    log(Level::Warn, message, fields);
  }
  void error(std::string_view message, const Fields& fields = {}) const {
    log(Level::Error, message, fields);
  }

 private:
  std::string_view target_;
};

/// Straight into the session log, past both filters and never to the console.
void emit_info_record(std::string_view target, std::string_view event, const Fields& fields = {});
void emit_error_record(std::string_view target, std::string_view event, const Fields& fields = {});

}  // namespace tavrin::logging
