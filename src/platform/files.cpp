/*
 * Composes the larger file operations from `File`, `file_status` and the other primitives of the
 * header. An `IoError` passes through to the caller except where its kind has an ordinary meaning,
 * such as a name already taken or a file that is absent.
 */
#include "platform/files.h"

#include <array>

#include "base/text.h"
#include "platform/random.h"

namespace tavrin::platform {
namespace {

bool is_existing_directory(const Path& path) {
  const auto status = file_status(path);
  return status && status->type == FileType::Directory;
}

}  // namespace

// Delegates, so that the destructor removes a file whose write fails.
TempFile::TempFile(const Path& directory, std::string_view prefix, std::string_view contents)
    : TempFile() {
  // `path_` stays empty until a file has been created, so a name that is taken leads to another
  // random one.
  while (path_.empty()) {
    const Path candidate = (directory / prefix).with_suffix(random_alphanumeric(6));
    try {
      File file = File::create_new(candidate, Readers::Owner);
      // Set after the creation, so that another's file is never removed, and before the write, so
      // that a failed write still leaves the destructor a path.
      path_ = candidate;
      file.write(contents);
    } catch (const IoError& error) {
      if (error.kind() != IoErrorKind::AlreadyExists) throw;
    }
  }
}

TempFile::~TempFile() {
  // A moved-from object has an empty path and removes nothing.
  if (!path_.empty()) remove_file_quietly(path_);
}

bool file_exists(const Path& path) noexcept {
  try {
    return file_status(path).has_value();
  } catch (const IoError&) {
    return false;
  }
}

std::string read_file(const Path& path) {
  File file = File::open(path);
  std::string bytes;
  std::array<char, 16 * 1024> buffer;
  while (const std::size_t size = file.read_some(buffer)) bytes.append(buffer.data(), size);
  return bytes;
}

std::string read_text_file(const Path& path) {
  std::string text = read_file(path);
  if (!is_valid_utf8(text)) {
    throw IoError(IoErrorKind::InvalidData, "stream did not contain valid UTF-8");
  }
  return text;
}

std::optional<std::string> read_text_file_if_exists(const Path& path) {
  try {
    return read_text_file(path);
  } catch (const IoError& error) {
    // Only absence becomes none; invalid UTF-8 or a refused access still throws.
    if (error.kind() != IoErrorKind::NotFound) throw;
    return std::nullopt;
  }
}

void write_file(const Path& path, std::string_view bytes, Readers readers) {
  File file = File::create(path, readers);
  file.write(bytes);
  file.flush();
}

void remove_file_quietly(const Path& path) noexcept {
  try {
    remove_file(path);
  } catch (const IoError&) {
  }
}

void create_directories(const Path& path) {
  if (path.empty() || is_existing_directory(path)) return;
  // Parents come first: for a/b/c, a and then a/b. The recursion ends at an existing folder, an
  // empty path or a path that is its own parent.
  if (const Path parent = path.parent_path(); parent != path) create_directories(parent);
  try {
    create_directory(path);
  } catch (const IoError&) {
    if (!is_existing_directory(path)) throw;  // Else another process was quicker.
  }
}

bool remove_tree(const Path& path) {
  // With `Links::Keep` a link to a folder counts as a link, so it is removed itself and its
  // target's contents stay.
  const auto status = file_status(path, Links::Keep);
  if (!status || status->type != FileType::Directory) return remove_file(path);
  for (const Path& entry : list_directory(path)) remove_tree(entry);
  remove_empty_directory(path);
  return true;
}

}  // namespace tavrin::platform
