#include "base/version.h"

namespace tavrin::inline base {

std::string_view program_version() { return TAVRIN_VERSION; }

}  // namespace tavrin::inline base
