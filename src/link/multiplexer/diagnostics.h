#pragma once

#include <cstdint>

#include "link/multiplexer/frame.h"
#include "logging/log.h"

namespace tavrin::link {

/// The multiplexer's records. It has some for every frame, so none is formatted unless wanted.
class MuxLog {
 public:
  explicit constexpr MuxLog(std::string_view target) : logger_(target) {}

  bool enabled(logging::Level level) const { return logger_.enabled(level); }

  template <typename... Args>
  void operator()(logging::Level level, fmt::format_string<Args...> format, Args&&... args) const {
    if (enabled(level)) logger_.log(level, fmt::format(format, std::forward<Args>(args)...));
  }

 private:
  logging::Logger logger_;
};

inline constexpr MuxLog connection_log("multiplexer::connection");
inline constexpr MuxLog stream_log("multiplexer::connection::stream");
inline constexpr MuxLog flow_log("multiplexer::connection::stream::flow_control");
inline constexpr MuxLog rtt_log("multiplexer::connection::rtt");
inline constexpr MuxLog frame_log("multiplexer::frame::io");

}  // namespace tavrin::link

template <>
struct fmt::formatter<tavrin::link::Header> : fmt::formatter<fmt::string_view> {
  template <typename Context>
  auto format(const tavrin::link::Header& header, Context& context) const {
    return formatter<fmt::string_view>::format(describe(header), context);
  }
};
