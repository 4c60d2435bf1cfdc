#include "platform/credential_store.h"

#include <limits>
#include <vector>

#include "base/scope.h"
#include "platform/linux/libsecret.h"

namespace tavrin::platform {
namespace {

using enum CredentialErrorKind;

void unref_object(gpointer object) { libsecret().g_object_unref(object); }
void unref_value(SecretValue* value) { libsecret().secret_value_unref(value); }
void unref_table(GHashTable* table) { libsecret().g_hash_table_unref(table); }
void free_list(GList* list) { libsecret().g_list_free(list); }
void free_error(GError* error) { libsecret().g_error_free(error); }

template <typename T>
using Object = Owned<T, unref_object>;
using Value = Owned<SecretValue, unref_value>;

/// Calls a function of libsecret, whose last two parameters are a cancellable and an error.
auto call(CredentialErrorKind kind_of_failure, auto function, auto... args) {
  GError* reported = nullptr;
  auto result = function(args..., nullptr, &reported);
  const Owned<GError, free_error> error(reported);
  if (error) throw CredentialError(kind_of_failure, error->message);
  return result;
}

void refuse_if_locked(bool locked) {
  if (locked) throw CredentialError(Locked, "the keyring is locked");
}

/// One credential's place in the store. To a plain look-up, a locked keyring would seem empty.
class Slot {
 public:
  explicit Slot(CredentialName name)
      : service_(call(NoBackend, libsecret().secret_service_get_sync, SECRET_SERVICE_OPEN_SESSION)),
        attributes_(libsecret().g_hash_table_new(libsecret().g_str_hash, libsecret().g_str_equal)) {
    set_attribute("service", name.service);
    set_attribute("username", name.account);
    const Object<SecretCollection> keyring(call(Io, libsecret().secret_collection_for_alias_sync,
                                                service_.get(), SECRET_COLLECTION_DEFAULT,
                                                SECRET_COLLECTION_NONE));
    if (!keyring) throw CredentialError(NoBackend, "there is no default keyring");
    refuse_if_locked(libsecret().secret_collection_get_locked(keyring.get()));
  }

  std::vector<Object<SecretItem>> items() const {
    const Owned<GList, free_list> list(call(Io, libsecret().secret_service_search_sync,
                                            service_.get(), nullptr, attributes_.get(),
                                            SECRET_SEARCH_ALL));
    std::vector<Object<SecretItem>> found;
    for (const GList* node = list.get(); node; node = node->next) {
      found.emplace_back(static_cast<SecretItem*>(node->data));
    }
    for (const auto& item : found) refuse_if_locked(libsecret().secret_item_get_locked(item.get()));
    return found;
  }

  void store(const std::string& label, std::string_view text) const {
    const Value value(
        libsecret().secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
    call(Io, libsecret().secret_service_store_sync, service_.get(), nullptr, attributes_.get(),
         SECRET_COLLECTION_DEFAULT, label.c_str(), value.get());
  }

 private:
  void set_attribute(const char* key, const char* value) {
    libsecret().g_hash_table_insert(attributes_.get(), const_cast<char*>(key),
                                    const_cast<char*>(value));
  }

  Object<SecretService> service_;
  Owned<GHashTable, unref_table> attributes_;
};

}  // namespace

// The Secret Service sets no limit of its own.
std::size_t credential_capacity() { return std::numeric_limits<std::size_t>::max(); }

std::optional<Secret> read_credential(CredentialName name) {
  const auto items = Slot(name).items();
  if (items.empty()) return std::nullopt;
  call(Io, libsecret().secret_item_load_secret_sync, items.front().get());
  const Value value(libsecret().secret_item_get_secret(items.front().get()));
  refuse_if_locked(!value);
  gsize size = 0;
  const char* const bytes = libsecret().secret_value_get(value.get(), &size);
  return Secret(std::string(bytes, size));
}

void write_credential(CredentialName name, const std::string& label, const Secret& value) {
  Slot(name).store(label, value.expose());
}

void delete_credential(CredentialName name) {
  for (const auto& item : Slot(name).items())
    call(Io, libsecret().secret_item_delete_sync, item.get());
}

}  // namespace tavrin::platform
