#include "platform/private_file.h"

#include "platform/windows/private_descriptor.h"

namespace tavrin::platform {

// OpenSSH also refuses a key whose owner it does not know, as a copied key's may be, so the owner
// is set with the access list.
void restrict_to_owner(const Path& file) { PrivateDescriptor().apply_to(file); }

}  // namespace tavrin::platform
