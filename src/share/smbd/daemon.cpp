/*
 * Keeps watch over a launched smbd: two pumps read its output and error streams into one shared
 * tail, which is bounded, and `finish_report` prints and logs that tail. Call it once `ended` has
 * told of the exit, since it waits only briefly for the pumps.
 */
#include "share/smbd/daemon.h"

#include <algorithm>
#include <array>

#include "async/race.h"
#include "base/text.h"
#include "link/error.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace tavrin::share {
namespace {

constexpr auto log_target = "tavrin::share";
constexpr std::size_t max_tail_bytes = 16384;
constexpr std::size_t max_logged_lines = 500;
constexpr std::chrono::milliseconds last_output_wait(500);

}  // namespace

// The pumps use `pipe_` and the tail through `this`, so they are declared last: they start once
// the rest is set up and are destroyed before it.
SmbdDaemon::SmbdDaemon(link::ExecPipe pipe)
    : pipe_(std::move(pipe)),
      echo_(platform::get_env("TAVRIN_LOG_SMBD_OUTPUT").has_value()),
      output_pump_(async::spawn(pump(*pipe_.output))),
      error_pump_(async::spawn(pump(*pipe_.error))) {}

Task<std::string> SmbdDaemon::ended() {
  try {
    co_return fmt::format("Ok(RemoteExitCode({}))", co_await pipe_.exit->wait());
  } catch (const link::StubError& error) {
    co_return fmt::format("Err({})", error);
  }
}

Task<> SmbdDaemon::finish_report(std::string_view phase) {
  co_await async::with_timeout(last_output_wait,
                               async::join(output_pump_.finished(), error_pump_.finished()));
  report(phase);
}

Task<> SmbdDaemon::pump(async::ByteReader& output) {
  std::array<char, 4096> buffer{};
  try {
    while (const std::size_t size = co_await output.read_some(buffer))
      record({buffer.data(), size});
  } catch (const IoError&) {
    // The exit wait tells what has happened.
  }
}

void SmbdDaemon::record(std::string_view chunk) {
  if (echo_) platform::err_line("[smbd] {}", decode_lossy(chunk));
  total_bytes_ += chunk.size();
  tail_ += chunk;
  // Drops the oldest bytes: a tail of 16000 and a chunk of 4096 make 20096, so the first 3712 go.
  // `total_bytes_` still counts them, which gives the report its dropped bytes.
  if (tail_.size() > max_tail_bytes) tail_.erase(0, tail_.size() - max_tail_bytes);
}

void SmbdDaemon::report(std::string_view phase) const {
  // The cut above may have split a character, hence the lossy decoding. `lines` holds views into
  // this string.
  const std::string text = decode_lossy(tail_);
  if (!text.empty()) platform::err_line("[smbd] final output before exit:\n{}", text);

  std::vector<std::string_view> lines = split_lines(text);
  std::erase_if(lines, [](std::string_view line) { return trim(line).empty(); });
  // Of 600 lines that are not blank, the last 500 are logged and 100 are counted as dropped.
  const auto kept = std::span(lines).last(std::min(lines.size(), max_logged_lines));
  logging::emit_error_record(log_target, "smbd_exit",
                             {{"phase", phase},
                              {"dropped_bytes", total_bytes_ - tail_.size()},
                              {"kept_bytes", tail_.size()},
                              {"dropped_lines", lines.size() - kept.size()},
                              {"kept_lines", kept.size()}});
  for (std::size_t index = 0; index < kept.size(); ++index) {
    logging::emit_error_record(log_target, "smbd_output",
                               {{"phase", phase}, {"index", index}, {"line", kept[index]}});
  }
}

}  // namespace tavrin::share
