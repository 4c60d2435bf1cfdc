/*
 * Writes log lines to files that are created under names not yet in use, and deletes such files.
 * The constructor of `LogFile` creates segment 0, and each append first checks the size and moves
 * on to the next segment once the current one is full. `claim_and_remove` works on paths alone and
 * needs no `LogFile`.
 */
#include "logging/log_file.h"

#include "logging/names.h"
#include "platform/environment.h"

namespace tavrin::logging {
namespace {

constexpr std::uint64_t full_segment_bytes = 1024 * 1024;
constexpr int naming_attempts = 8;

}  // namespace

LogFile LogFile::open_session_log_file(const Path& directory, std::string_view surface) {
  for (int attempt = 0; attempt < naming_attempts; ++attempt) {
    try {
      return {Kind::Session, directory / fmt::format("tavrin-{}-{}-{}-{}", local_date(), surface,
                                                     platform::process_id(), random_suffix())};
    } catch (const IoError& error) {
      // Only a taken name is worth another try, with a new suffix. Any other error goes straight
      // to the caller.
      if (error.kind() != IoErrorKind::AlreadyExists) throw;
    }
  }
  throw IoError(IoErrorKind::Other, "could not find a free log filename");
}

LogFile LogFile::open_named_log_file(const Path& path) { return {Kind::Named, path}; }

LogFile::LogFile(Kind kind, Path stem)
    : kind_(kind), stem_(std::move(stem)), file_(platform::File::create_new(segment_path(0))) {}

void LogFile::append_log_line(std::string line) {
  // Checked before the write, so no line is split between segments: at 1048575 bytes a line of 200
  // still goes into the current one.
  if (segment_size_ >= full_segment_bytes) try_to_rotate();
  line += '\n';
  file_.write(line);
  segment_size_ += line.size();
}

Path LogFile::segment_path(std::uint32_t segment) const {
  if (kind_ == Kind::Session) return stem_.with_suffix(fmt::format(".{}.jsonl", segment));
  return segment == 0 ? stem_ : stem_.with_suffix(fmt::format(".{}", segment));
}

void LogFile::try_to_rotate() {
  try {
    // The counters change only once the new file exists. If its creation fails, the old file stays
    // in use and the next append tries the same number again.
    file_ = platform::File::create_new(segment_path(segment_ + 1));
    ++segment_;
    segment_size_ = 0;
  } catch (const IoError&) {
    // An overlong segment is better than a lost record.
  }
}

bool claim_and_remove(const Path& path) {
  try {
    // A claim name was left by an interrupted removal, so the file is deleted without being
    // renamed a second time.
    if (is_claim_name(path.filename())) return platform::remove_file(path);
    const Path claim = path.with_suffix(".claim-" + random_suffix());
    platform::rename_unless_held(path, claim);
    return platform::remove_file(claim);
  } catch (const IoError&) {
    return false;
  }
}

}  // namespace tavrin::logging
