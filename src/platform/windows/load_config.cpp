// Where the loader looks for libraries, set before the first line runs, in tavrin.exe and
// tavrinw.exe alike. By default the program's own folder comes first, and a user runs the program
// from Downloads, where anything may lie beside it.
//
// The image's load configuration exists for one field, the folders from which the loader takes the
// libraries that the image imports at start; the linker finds the structure by its name and points
// the image's load configuration directory at it. That field covers nothing that those libraries
// load in turn. So every import that is not one of the system's known libraries, which always come
// from System32, is loaded on its first use instead (the build lists them), and a callback that the
// loader runs before the C runtime starts makes System32 the only folder searched by default.

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace {

/// The 64-bit load configuration directory of the PE format, as far as the code integrity field.
/// Every field that is not set is zero: no security cookie, no control flow guard tables.
struct LoadConfig {
  std::uint32_t size;
  std::uint32_t time_date_stamp;
  std::uint16_t major_version;
  std::uint16_t minor_version;
  std::uint32_t global_flags_clear;
  std::uint32_t global_flags_set;
  std::uint32_t critical_section_default_timeout;
  std::uint64_t decommit_free_block_threshold;
  std::uint64_t decommit_total_free_threshold;
  std::uint64_t lock_prefix_table;
  std::uint64_t maximum_allocation_size;
  std::uint64_t virtual_memory_threshold;
  std::uint64_t process_affinity_mask;
  std::uint32_t process_heap_flags;
  std::uint16_t csd_version;
  std::uint16_t dependent_load_flags;
  std::uint64_t edit_list;
  std::uint64_t security_cookie;
  std::uint64_t se_handler_table;
  std::uint64_t se_handler_count;
  std::uint64_t guard_cf_check_function_pointer;
  std::uint64_t guard_cf_dispatch_function_pointer;
  std::uint64_t guard_cf_function_table;
  std::uint64_t guard_cf_function_count;
  std::uint32_t guard_flags;
  std::uint16_t code_integrity_flags;
  std::uint16_t code_integrity_catalog;
  std::uint32_t code_integrity_catalog_offset;
  std::uint32_t code_integrity_reserved;
};
static_assert(offsetof(LoadConfig, dependent_load_flags) == 78);
static_assert(offsetof(LoadConfig, guard_flags) == 144);
static_assert(sizeof(LoadConfig) == 160);

/// The thread-local storage callbacks run as the process attaches, before the entry point.
void NTAPI search_system_folder_only(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The C runtime's table of callbacks runs from .CRT$XLA to .CRT$XLZ, in the order of the names.
[[gnu::section(".CRT$XLB"), gnu::used]] const PIMAGE_TLS_CALLBACK system_folder_callback =
    search_system_folder_only;

}  // namespace

// The loader's own name for it, which the language reserves; so the symbol is named apart.
extern "C" const LoadConfig load_config asm("_load_config_used") = {
    .size = sizeof(LoadConfig),
    .dependent_load_flags = LOAD_LIBRARY_SEARCH_SYSTEM32,
};
