#pragma once

#include <cstdint>
#include <functional>

// How a parent asks a child of this program to end soon rather than killing it, so that the
// child can first finish a step that must not be cut short.
namespace tavrin::platform {

/// False when the process does not listen for it, or has gone; it must then be ended otherwise.
bool ask_to_stop(std::uint32_t process_id);

/// From now on this process heeds `ask_to_stop`, and on Linux takes a hang-up, such as of the
/// terminal that it runs in, for the same request, unless it was started with hang-ups ignored, as
/// `nohup` starts it; until then, being asked ends it at once on Linux and does nothing on Windows.
/// Once per process. Throws an `IoError`.
void listen_for_stop_requests();

/// Blocks until this process has been asked, after `listen_for_stop_requests`. For a thread of
/// its own, which may be left waiting when the process exits.
void wait_for_stop_request();

/// As `listen_for_stop_requests`, for a process that ends by its own steps, as the tray does: the
/// first request calls `asked`, on a thread that is not the caller's and that may be left waiting
/// when the process exits. Once per process, in place of `listen_for_stop_requests`. Throws an
/// `IoError`.
void hear_stop_requests(std::function<void()> asked);

/// From now on, to its exit, Ctrl-C no longer ends this process but calls `pressed`, on a thread
/// that is not the caller's and that may be left waiting when the process exits; presses that come
/// while it runs may count as one. Ctrl+Break still ends the process on Windows. On Linux a process
/// started with Ctrl-C ignored, as a shell starts a job in the background, goes on ignoring it.
/// Once per process. Throws an `IoError`.
void hear_ctrl_c(std::function<void()> pressed);

/// Ends the process as Ctrl-C ends it when it is not heard, so that a shell or a script that ran it
/// takes it for interrupted: by the signal on Linux, with the console's status on Windows.
[[noreturn]] void end_as_interrupted();

}  // namespace tavrin::platform
