/*
 * Limits a file to reading and writing by its owner, throwing on failure.
 */
#include "platform/private_file.h"

#include <sys/stat.h>

#include "platform/linux/syscall.h"

namespace tavrin::platform {

void restrict_to_owner(const Path& file) { check(chmod(file.c_str(), S_IRUSR | S_IWUSR)); }

}  // namespace tavrin::platform
