#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/path.h"
#include "base/time.h"
#include "platform/handle.h"

// Every function blocks, and throws an `IoError` that does not name the path.
namespace tavrin::platform {

/// Who may read a new file. `Owner` is mode 0600 on Linux, and on Windows the descriptor that
/// OpenSSH expects of a private key: the user as owner, and a protected access list for the user,
/// SYSTEM and the Administrators group alone. `Default` takes what the folder hands down.
enum class Readers { Default, Owner };

struct FileStatus;

class File {
 public:
  static File open(const Path& path);

  /// Creates the file or empties the one that is there.
  static File create(const Path& path, Readers readers = Readers::Default);

  /// Fails with `AlreadyExists` rather than open an existing file. While it is open, others may
  /// read the file, but `rename_unless_held` fails on it.
  static File create_new(const Path& path, Readers readers = Readers::Default);

  /// Zero at the end of the file.
  std::size_t read_some(std::span<char> buffer);
  void write(std::string_view bytes);

  /// Returns once what was written is on stable storage.
  void flush();

  /// Of the file that is open, whatever has since become of its name.
  FileStatus status() const;

 private:
  explicit File(Handle handle) : handle_(std::move(handle)) {}

  Handle handle_;
};

/// An exclusive lock between processes, and between its holders in one. The lock file stays.
class FileLock {
 public:
  /// Creates the file if need be, and waits for as long as it takes.
  explicit FileLock(const Path& path);
  /// Creates the file if need be. None if another holds the lock.
  static std::optional<FileLock> if_free(const Path& path);
  FileLock(FileLock&&) noexcept = default;
  ~FileLock();

 private:
  explicit FileLock(Handle handle) : handle_(std::move(handle)) {}

  Handle handle_;
};

/// A new file named by a prefix and six random characters, which is removed with its owner.
class TempFile {
 public:
  TempFile(const Path& directory, std::string_view prefix, std::string_view contents);
  TempFile(TempFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempFile& operator=(TempFile other) noexcept {
    std::swap(path_, other.path_);
    return *this;
  }
  ~TempFile();

  const Path& path() const { return path_; }

 private:
  TempFile() = default;

  Path path_;
};

enum class FileType { Regular, Directory, Link, Other };
enum class Links { Follow, Keep };

struct FileStatus {
  FileType type;
  std::uint64_t size;
  std::chrono::sys_time<std::chrono::nanoseconds> modified;
};

/// None when there is no such file.
std::optional<FileStatus> file_status(const Path& path, Links links = Links::Follow);

/// Also false when that cannot be found out.
bool file_exists(const Path& path) noexcept;

std::string read_file(const Path& path);

/// Fails with `InvalidData` unless the file is UTF-8.
std::string read_text_file(const Path& path);
std::optional<std::string> read_text_file_if_exists(const Path& path);

/// Creates or empties the file, writes it and flushes it.
void write_file(const Path& path, std::string_view bytes, Readers readers = Readers::Default);

/// One step: whoever opens `to` finds the old file or the new one.
void rename_replacing(const Path& from, const Path& to);

/// The longest that `rename_replacing` waits for others to let go of the target.
inline constexpr Duration rename_time_limit = 2s;

/// Fails while some process has `from` open through `File::create_new`.
void rename_unless_held(const Path& from, const Path& to);

/// Gives `to` the mode, or the access list, of `from`.
void copy_permissions(const Path& from, const Path& to);

/// Mode 0600 or 0644 on Linux. On Windows `Owner` sets the descriptor above, and `Default` changes
/// nothing.
void set_readers(const Path& path, Readers readers);

/// False when there was no such file.
bool remove_file(const Path& path);

/// For clean-up, where a failure changes nothing.
void remove_file_quietly(const Path& path) noexcept;

/// Fails with `AlreadyExists` when the name is taken.
void create_directory(const Path& path);

/// With its missing parents. An existing directory is fine.
void create_directories(const Path& path);

void remove_empty_directory(const Path& path);

/// Removes a file or a directory with all that is in it, following no link. False if absent.
bool remove_tree(const Path& path);

/// The full paths of the entries, in no order.
std::vector<Path> list_directory(const Path& path);

/// The absolute path of an existing file, with every link resolved.
Path canonical_path(const Path& path);

}  // namespace tavrin::platform
