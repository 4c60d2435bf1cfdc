/*
 * Lets the user pick a file by running zenity and reading the path that it prints. Cancelling
 * gives nullopt, while a missing program or another failure throws.
 */
#include "platform/file_dialog.h"

#include <array>

#include <unistd.h>

#include "platform/linux/syscall.h"
#include "platform/process.h"

namespace tavrin::platform {
namespace {

constexpr int cancelled = 1;

Path find_zenity() try { return find_program("zenity"); } catch (const IoError&) {
  throw Error("browsing for a file needs zenity, which is not installed");
}

std::string read_all(const Handle& pipe) {
  std::string text;
  std::array<char, 512> buffer{};
  const auto read_some = [&] { return read(pipe.get(), buffer.data(), buffer.size()); };
  while (const auto size = check(uninterrupted(read_some))) text.append(buffer.data(), size);
  return text;
}

}  // namespace

std::optional<Path> choose_file(const std::optional<Path>& start_folder) {
  Command command{.program = find_zenity(), .args = {"--file-selection"}, .output = Stdio::Pipe};
  // The trailing slash makes zenity open the folder itself rather than preselect it in its parent.
  if (start_folder) command.args.push_back(fmt::format("--filename={}/", *start_folder));
  Process zenity(command);
  // Read to the end before waiting, or a child blocked on a full pipe would never exit.
  std::string chosen = read_all(zenity.take_pipes().output);
  const ExitStatus status = zenity.wait();
  if (status.code == cancelled) return std::nullopt;
  if (!status.success()) throw Error(fmt::format("zenity failed ({})", status.describe()));
  // Only the newline that zenity adds goes; one in the file name itself stays.
  if (chosen.ends_with('\n')) chosen.pop_back();
  return chosen;
}

}  // namespace tavrin::platform
