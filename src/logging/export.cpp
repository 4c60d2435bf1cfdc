#include "logging/export.h"

#include <algorithm>

#include "base/json.h"
#include "base/scope.h"
#include "base/text.h"
#include "logging/names.h"
#include "platform/diagnostics.h"
#include "platform/files.h"

namespace tavrin::logging {
namespace {

using platform::File;

constexpr int naming_attempts = 8;
constexpr std::size_t copy_bytes = 64 * 1024;

auto failing_as(ExportErrorKind kind, auto step) {
  try {
    return step();
  } catch (const IoError& error) {
    throw ExportError(kind, error.message());
  }
}

void discard(const Path& folder) {
  try {
    platform::remove_tree(folder);
  } catch (const IoError&) {
    // The sweep will try again.
  }
}

/// Copies up to `limit` bytes and returns how many. Only a failure to write is an `ExportError`.
std::uint64_t copy(File& from, File& to, std::uint64_t limit) {
  std::string buffer(copy_bytes, '\0');
  std::uint64_t copied = 0;
  while (copied < limit) {
    const std::size_t wanted = std::min<std::uint64_t>(copy_bytes, limit - copied);
    const std::size_t size = from.read_some({buffer.data(), wanted});
    if (size == 0) break;
    failing_as(ExportErrorKind::Write, [&] { to.write({buffer.data(), size}); });
    copied += size;
  }
  return copied;
}

/// Takes a snapshot into the spool, since its length must be known before it is framed and the
/// source may shrink. Returns the record that goes before it.
Json take_snapshot(const Path& source, File spool) {
  Json record = {{"name", source.filename()}};
  try {
    File file = File::open(source);
    // Of the file that was opened: a sweep elsewhere may claim its name meanwhile.
    const platform::FileStatus status = file.status();
    const std::uint64_t copied = copy(file, spool, status.size);
    const auto second = std::chrono::floor<std::chrono::seconds>(status.modified);
    record.update({{"tavrin_export", "file"},
                   {"snapshot_bytes", copied},
                   {"mtime", format_rfc3339(second, 0min, status.modified - second)}});
    if (copied != status.size) record["metadata_bytes"] = status.size;
  } catch (const IoError& error) {
    record.update({{"tavrin_export", "warning"}, {"error", error.message()}});
  }
  return record;
}

void append_source(File& combined, const Path& source, const Path& spool) {
  const Json record = take_snapshot(source, File::create(spool));
  combined.write(fmt::format("\n\n{}\n\n", to_compact_json(record)));
  const auto size = record.value<std::uint64_t>("snapshot_bytes", 0);
  File snapshot = File::open(spool);
  if (copy(snapshot, combined, size) < size) {
    throw IoError(IoErrorKind::UnexpectedEnd, "spool ended before the measured length");
  }
}

bool is_segment_of(std::string_view name, const std::string& named_log) {
  if (name == named_log) return true;
  return name.starts_with(named_log + '.') &&
         parse_decimal<std::uint64_t>(name.substr(named_log.size() + 1));
}

std::vector<Path> list_sources(const LogLocation& logs) {
  std::vector<Path> sources;
  try {
    sources = platform::list_directory(logs.directory);
  } catch (const IoError&) {
    return {};
  }
  std::erase_if(sources, [&](const Path& path) {
    const std::string name = path.filename();
    return !is_managed_log_name(name) && !(logs.file_name && is_segment_of(name, *logs.file_name));
  });
  std::ranges::sort(sources);
  return sources;
}

/// A folder with its two open files. The open marker keeps the sweep away.
struct Workspace {
  Path folder;
  std::optional<File> marker;
  std::optional<File> combined;
};

Workspace set_up(const Path& exports, std::string_view stamp) {
  failing_as(ExportErrorKind::Directory, [&] { platform::create_directories(exports); });
  std::string reason = "no free export filename";
  for (int attempt = 0; attempt < naming_attempts; ++attempt) {
    const Path folder = exports / export_folder_name(stamp);
    if (platform::file_exists(folder)) continue;
    failing_as(ExportErrorKind::Directory, [&] { platform::create_directory(folder); });
    std::optional<File> marker;
    try {
      marker = File::create_new(folder / export_marker_name);
      return {folder, std::move(marker), File::create_new(folder / combined_log_name(stamp))};
    } catch (const IoError& error) {
      // Only the combined file's failure is worth giving as the reason.
      if (marker) reason = error.message();
      marker.reset();
      discard(folder);
    }
  }
  throw ExportError(ExportErrorKind::File, reason);
}

bool compress(const Path& file, const Path& archive) {
  try {
    platform::Process tar(
        {.program = platform::system_tar(),
         .args = {"-czf", archive.string(), "-C", file.parent_path().string(), file.filename()}});
    return tar.wait().success() && platform::file_exists(archive);
  } catch (const IoError&) {
    return false;
  }
}

void remove_or_note(const Path& file, ExportOutcome& outcome,
                    fmt::format_string<const IoError&> problem) {
  try {
    platform::remove_file(file);
  } catch (const IoError& error) {
    const std::string text = fmt::format(problem, error);
    outcome.note = outcome.note ? fmt::format("{}; {}", *outcome.note, text) : text;
  }
}

}  // namespace

ExportOutcome export_log_archive(const LogLocation& logs) {
  const std::string stamp = local_stamp();
  Workspace work = set_up(logs.directory / exports_dir_name, stamp);
  const Path spool = work.folder / export_spool_name;
  const Path combined = work.folder / combined_log_name(stamp);
  const Path archive = work.folder / log_archive_name(stamp);

  ScopeExit on_failure([&] {
    work.marker.reset();
    work.combined.reset();
    discard(work.folder);
  });
  failing_as(ExportErrorKind::File, [&] { File::create_new(spool); });
  for (const Path& source : list_sources(logs)) {
    failing_as(ExportErrorKind::Write, [&] { append_source(*work.combined, source, spool); });
  }
  on_failure.dismiss();
  work.combined.reset();

  ExportOutcome outcome{.path = compress(combined, archive) ? archive : combined};
  if (outcome.path == archive) {
    remove_or_note(
        combined, outcome,
        "the uncompressed copy could not be removed: {}; both files remain in the folder");
  } else {
    remove_or_note(archive, outcome, "an incomplete archive could not be removed: {}");
  }
  remove_or_note(spool, outcome,
                 "a scratch file could not be removed ({}); the folder holds it beside the export");
  work.marker.reset();
  remove_or_note(work.folder / export_marker_name, outcome,
                 "the in-progress marker could not be removed: {}");
  return outcome;
}

}  // namespace tavrin::logging
