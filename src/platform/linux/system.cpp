#include "platform/system.h"

#include "base/text.h"

namespace tavrin::platform {

std::optional<std::uint32_t> windows_build() { return std::nullopt; }

bool runs_elevated() { return false; }

bool elevated_drives_are_shared() { return false; }

std::string decode_program_output(std::string_view bytes) { return decode_lossy(bytes); }

}  // namespace tavrin::platform
