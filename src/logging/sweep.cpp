/*
 * Deletes old logs and exports by age, total size and number. `sweep_log_dir` first has to pass
 * two rate limits, one held in memory and one kept as the time of a marker file, and then goes
 * through the logs and the export folders. `attempt` and `claim_and_remove` swallow an `IoError`,
 * so a step that fails is skipped and the sweep goes on.
 */
#include "logging/sweep.h"

#include <algorithm>
#include <mutex>

#include "logging/log_file.h"
#include "logging/names.h"

namespace tavrin::logging {
namespace {

using platform::FileStatus;

constexpr Duration process_interval = 1h;
constexpr Duration directory_interval = 24h;
constexpr Duration max_age = std::chrono::days(7);
constexpr std::uint64_t max_total_bytes = 50 * 1024 * 1024;
constexpr std::size_t exports_kept = 3;

struct Entry {
  Path path;
  FileStatus status;
};

Duration age_of(const FileStatus& status) { return wall_now() - status.modified; }

/// Runs one step, whose failure only means that there is less to do.
void attempt(auto step) {
  try {
    step();
  } catch (const IoError&) {
  }
}

std::vector<Entry> list(const Path& directory, auto is_wanted) {
  std::vector<Entry> entries;
  attempt([&] {
    for (const Path& path : platform::list_directory(directory)) {
      if (!is_wanted(path.filename())) continue;
      // A file that vanishes between the listing and this look at it drops out alone. The outer
      // `attempt` keeps the entries gathered so far if the listing itself breaks off.
      attempt([&] {
        if (const auto status = file_status(path, platform::Links::Keep)) {
          entries.push_back({path, *status});
        }
      });
    }
  });
  return entries;
}

bool take_turn_of_process() {
  static std::mutex mutex;
  static std::optional<Instant> last_sweep;
  const std::scoped_lock lock(mutex);
  const Instant now = std::chrono::steady_clock::now();
  if (last_sweep && now - *last_sweep < process_interval) return false;
  last_sweep = now;
  return true;
}

bool take_turn_of_directory(const Path& directory) {
  const Path marker = directory / ".last-sweep";
  std::optional<FileStatus> status;
  attempt([&] { status = platform::file_status(marker); });
  // A marker dated in the future, as after the clock was set back, has a negative age and does not
  // hold the sweep off. A missing or unreadable one does not either.
  if (status && age_of(*status) >= 0s && age_of(*status) <= directory_interval) return false;
  // Written before the sweep rather than after it, which shortens the time in which a second
  // process could begin one too. If that fails, this sweep still runs.
  attempt([&] { platform::File::create(marker); });
  return true;
}

void sweep_logs(const Path& directory) {
  std::vector<Entry> logs = list(
      directory, [](const auto& name) { return is_managed_log_name(name) || is_claim_name(name); });
  // Oldest first, so that the size limit below is met at the expense of the oldest logs.
  std::ranges::sort(logs, {}, [](const Entry& log) { return log.status.modified; });

  std::uint64_t total = 0;
  for (const Entry& log : logs) total += log.status.size;
  for (const auto& [path, status] : logs) {
    // With three recent logs of 20 MiB the total is 60, so the oldest goes; at 40 the other two
    // stay. A log that cannot be removed still counts, and the next newer one may go in its place.
    const bool must_go = age_of(status) > max_age || total > max_total_bytes;
    if (must_go && claim_and_remove(path)) total -= status.size;
  }
}

/// Leaves a running export alone, and a folder with anything in it that no export makes.
void prune_export(const Path& folder) {
  const Path marker = folder / export_marker_name;
  // A marker that cannot be claimed is taken as the sign of a running export. One that an
  // interrupted export left behind can be, and the pruning goes on.
  if (platform::file_exists(marker) && !claim_and_remove(marker)) return;

  // Needs no check, because `sweep_exports` lists only names for which `export_stamp` has a value.
  const std::string stamp = *export_stamp(folder.filename());
  const auto is_ours = [&](const Entry& file) {
    const std::string name = file.path.filename();
    return file.status.type == platform::FileType::Regular &&
           (name == export_spool_name || name == export_marker_name ||
            name == combined_log_name(stamp) || name == log_archive_name(stamp));
  };
  const std::vector<Entry> files = list(folder, [](const auto&) { return true; });
  // Two passes, so that every listed file is judged before the first is removed and one foreign
  // file keeps them all. The second pass stops at the first file that cannot be removed, and the
  // folder then stays.
  if (std::ranges::all_of(files, is_ours) &&
      std::ranges::all_of(files, claim_and_remove, &Entry::path)) {
    attempt([&] { platform::remove_empty_directory(folder); });
  }
}

void sweep_exports(const Path& directory) {
  std::vector<Entry> folders = list(directory / exports_dir_name, export_stamp);
  // The names differ first in a stamp of fixed width, so descending order of paths puts the latest
  // stamp first.
  std::ranges::sort(folders, std::greater{}, &Entry::path);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const auto& [path, status] = folders[i];
    // Being among the first three is not enough: an export older than a week goes even if it is
    // the only one.
    const bool kept = i < exports_kept && age_of(status) <= max_age;
    if (!kept && status.type == platform::FileType::Directory) prune_export(path);
  }
}

}  // namespace

void sweep_log_dir(const Path& directory) {
  // The turn of the process is used up even if the directory then refuses, so the marker is looked
  // at no more than once an hour.
  if (!take_turn_of_process() || !take_turn_of_directory(directory)) return;
  sweep_logs(directory);
  sweep_exports(directory);
}

}  // namespace tavrin::logging
