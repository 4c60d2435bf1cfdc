// A child process for tests, the same on both targets.
//
//   args WORD...   prints each word on a line      env NAME   prints the variable, or "unset"
//   cat            copies input to output          exit N     says "bye" on stderr and exits
//   hold FILE      locks the file, says "held" and waits for the end of its input
//   hold-folder F  the same with the lock that the program takes to replace a file in folder F
//   heed           says "listening", and "stopping" once asked to stop, then exits
//   ask PID        asks the process to stop, as the tray does

#include <cstdio>
#include <span>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/stop_request.h"

using namespace tavrin::platform;

int main(int argc, char** argv) {
  const std::vector<std::string> args = start_process(argc, argv);
  const std::string& mode = args.at(1);
  if (mode == "args") {
    for (const std::string& word : std::span(args).subspan(2)) out_line("{}", word);
  } else if (mode == "env") {
    write_out(get_env(args.at(2)).value_or("unset"));
  } else if (mode == "cat") {
    std::string buffer(64 * 1024, '\0');
    while (const std::size_t size = std::fread(buffer.data(), 1, buffer.size(), stdin)) {
      write_out({buffer.data(), size});
    }
  } else if (mode == "hold") {
    const FileLock lock(args.at(2));
    out_line("held");
    read_input_line();
  } else if (mode == "hold-folder") {
    const FolderLock lock(args.at(2));
    out_line("held");
    read_input_line();
  } else if (mode == "heed") {
    listen_for_stop_requests();
    out_line("listening");
    wait_for_stop_request();
    out_line("stopping");
  } else if (mode == "ask") {
    return ask_to_stop(std::stoul(args.at(2))) ? 0 : 1;
  } else {
    write_err("bye");
    return std::stoi(args.at(2));
  }
}
