#include "platform/private_file.h"

#include "platform/windows/private_descriptor.h"

namespace tavrin::platform {

// OpenSSH also refuses a key whose owner it does not know, as a copied key's may be: then the owner
// is set with the access list. Otherwise the list alone is set, since changing the owner takes a
// right that the user may lack, as on a key that an elevated program wrote.
void restrict_to_owner(const Path& file) {
  const PrivateDescriptor descriptor;
  if (PrivateDescriptor::has_accepted_owner(file)) {
    descriptor.apply_access_list_to(file);
  } else {
    descriptor.apply_to(file);
  }
}

}  // namespace tavrin::platform
