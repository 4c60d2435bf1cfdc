#include "platform/files.h"

#include <windows.h>

#include "base/scope.h"
#include "platform/windows/file_time.h"
#include "platform/windows/private_descriptor.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Opening {
  DWORD access = 0;
  DWORD sharing = share_all;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  /// Of a new file: none takes the access list that its folder hands down.
  SECURITY_ATTRIBUTES* security = nullptr;
};

std::wstring wide(const Path& path) { return to_wide(path.string()); }

Handle open_file(const Path& path, Opening how) {
  return Handle::checked(CreateFileW(wide(path).c_str(), how.access, how.sharing, how.security,
                                     how.disposition, how.flags, nullptr));
}

// With its descriptor from the start, so that no other account can open it before it is private.
Handle create_file(const Path& path, Opening how, Readers readers) {
  std::optional<PrivateDescriptor> descriptor;
  if (readers == Readers::Owner) how.security = descriptor.emplace().attributes();
  return open_file(path, how);
}

std::vector<std::byte> access_list_of(const Path& path) {
  const std::wstring name = wide(path);
  DWORD size = 0;
  GetFileSecurityW(name.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<std::byte> descriptor(check(size));
  check(GetFileSecurityW(name.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size));
  return descriptor;
}

FileType type_of(DWORD attributes, Links links) {
  if (links == Links::Keep && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return FileType::Link;
  return attributes & FILE_ATTRIBUTE_DIRECTORY ? FileType::Directory : FileType::Regular;
}

FileStatus status_of(HANDLE file, Links links) {
  BY_HANDLE_FILE_INFORMATION info{};
  check(GetFileInformationByHandle(file, &info));
  return FileStatus{
      .type = type_of(info.dwFileAttributes, links),
      .size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow,
      .modified = from_file_time(info.ftLastWriteTime),
  };
}

}  // namespace

File File::open(const Path& path) { return File(open_file(path, {.access = GENERIC_READ})); }

File File::create(const Path& path, Readers readers) {
  return File(create_file(path, {.access = GENERIC_WRITE, .disposition = CREATE_ALWAYS}, readers));
}

File File::create_new(const Path& path, Readers readers) {
  return File(create_file(
      path, {.access = GENERIC_WRITE, .sharing = FILE_SHARE_READ, .disposition = CREATE_NEW},
      readers));
}

std::size_t File::read_some(std::span<char> buffer) {
  DWORD size = 0;
  check(ReadFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &size, nullptr));
  return size;
}

void File::write(std::string_view bytes) { write_all(handle_.get(), bytes); }

void File::flush() { check(FlushFileBuffers(handle_.get())); }

FileStatus File::status() const { return status_of(handle_.get(), Links::Follow); }

FileLock::FileLock(const Path& path)
    : handle_(
          open_file(path, {.access = GENERIC_READ | GENERIC_WRITE, .disposition = OPEN_ALWAYS})) {
  OVERLAPPED first_byte{};
  check(LockFileEx(handle_.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &first_byte));
}

std::optional<FileLock> FileLock::if_free(const Path& path) {
  Handle file =
      open_file(path, {.access = GENERIC_READ | GENERIC_WRITE, .disposition = OPEN_ALWAYS});
  OVERLAPPED first_byte{};
  if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &first_byte)) {
    return FileLock(std::move(file));
  }
  if (GetLastError() == ERROR_LOCK_VIOLATION) return std::nullopt;
  throw last_os_error();
}

FileLock::~FileLock() {
  if (handle_) UnlockFile(handle_.get(), 0, 0, 1, 0);
}

std::optional<FileStatus> file_status(const Path& path, Links links) {
  const DWORD link_flag = links == Links::Keep ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  try {
    const Handle file = open_file(path, {.flags = FILE_FLAG_BACKUP_SEMANTICS | link_flag});
    return status_of(file.get(), links);
  } catch (const IoError& error) {
    if (error.kind() != IoErrorKind::NotFound) throw;
    return std::nullopt;
  }
}

void rename_replacing(const Path& from, const Path& to) {
  // Windows refuses while anybody has the target open, and readers and virus scanners soon let go.
  constexpr DWORD pause_ms = 5;
  constexpr int attempts = rename_time_limit / std::chrono::milliseconds(pause_ms);
  for (int attempt = 1;
       !MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING); ++attempt) {
    const DWORD error = GetLastError();
    check(attempt < attempts && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION));
    Sleep(pause_ms);
  }
}

void rename_unless_held(const Path& from, const Path& to) {
  check(MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING));
}

void copy_permissions(const Path& from, const Path& to) {
  std::vector<std::byte> wanted = access_list_of(from);
  // Usually both files have just what their folder hands down.
  if (wanted == access_list_of(to)) return;
  // Unlike SetNamedSecurityInfoW, this adds nothing from the folder's list.
  check(SetFileSecurityW(wide(to).c_str(), DACL_SECURITY_INFORMATION, wanted.data()));
}

void set_readers(const Path& path, Readers readers) {
  if (readers == Readers::Owner) PrivateDescriptor().apply_to(path);
}

bool remove_file(const Path& path) {
  // A link to a directory is a directory to Windows.
  constexpr DWORD directory_link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  const bool is_directory_link =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & directory_link) == directory_link;
  if (is_directory_link ? RemoveDirectoryW(wide(path).c_str()) : DeleteFileW(wide(path).c_str()))
    return true;
  const IoError error = last_os_error();
  if (error.kind() != IoErrorKind::NotFound) throw error;
  return false;
}

void create_directory(const Path& path) { check(CreateDirectoryW(wide(path).c_str(), nullptr)); }

void remove_empty_directory(const Path& path) { check(RemoveDirectoryW(wide(path).c_str())); }

std::vector<Path> list_directory(const Path& path) {
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW(wide(path / "*").c_str(), &entry);
  check(search != INVALID_HANDLE_VALUE);
  const ScopeExit release([&] { FindClose(search); });
  std::vector<Path> entries;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") entries.push_back(path / to_utf8(name));
  } while (FindNextFileW(search, &entry));
  check(GetLastError() == ERROR_NO_MORE_FILES);
  return entries;
}

Path canonical_path(const Path& path) {
  const Handle file = open_file(path, {.flags = FILE_FLAG_BACKUP_SEMANTICS});
  std::string name = to_utf8(fetch_text([&](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(file.get(), buffer, size, FILE_NAME_NORMALIZED);
  }));
  // OpenSSH does not understand the verbatim form, and people do not want to read it.
  if (name.starts_with(R"(\\?\UNC\)")) return name.erase(2, 6);
  if (name.starts_with(R"(\\?\)")) return name.erase(0, 4);
  return name;
}

}  // namespace tavrin::platform
