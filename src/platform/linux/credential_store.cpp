/*
 * Keeps credentials in the user's default keyring through the blocking calls of libsecret.
 * Reading, writing and deleting each build a `Slot`, which connects to the service, sets the
 * attributes that identify the credential and refuses a missing or locked keyring before anything
 * else is done. The requests to the service go through `call`, which hands them the slot's
 * cancellable and turns a reported error into a `CredentialError`.
 */
#include "platform/credential_store.h"

#include <limits>
#include <stop_token>
#include <vector>

#include "base/scope.h"
#include "platform/linux/libsecret.h"

namespace tavrin::platform {
namespace {

using enum CredentialErrorKind;

// `Owned` takes its release function as a template argument, which has to be a constant, while the
// library's functions are reached through `libsecret()` at run time.
void unref_object(gpointer object) { libsecret().g_object_unref(object); }
void unref_value(SecretValue* value) { libsecret().secret_value_unref(value); }
void unref_table(GHashTable* table) { libsecret().g_hash_table_unref(table); }
void free_list(GList* list) { libsecret().g_list_free(list); }
void free_error(GError* error) { libsecret().g_error_free(error); }

template <typename T>
using Object = Owned<T, unref_object>;
using Value = Owned<SecretValue, unref_value>;

/// Cancels the calls to the Secret Service once `stop` is asked, from the thread that asks.
class Cancellation {
 public:
  // If the stop has already been asked for, the callback runs within this constructor, so the
  // cancellable must exist before it is registered.
  explicit Cancellation(const std::stop_token& stop)
      : stop_(stop), cancellable_(libsecret().g_cancellable_new()), on_stop_(stop, Cancel{this}) {}

  GCancellable* get() const { return cancellable_.get(); }
  bool asked() const { return stop_.stop_requested(); }

 private:
  struct Cancel {
    void operator()() const { libsecret().g_cancellable_cancel(owner->cancellable_.get()); }
    // Stays valid because a `stop_callback` can be neither copied nor moved, which pins the
    // `Cancellation` that contains it.
    const Cancellation* owner;
  };

  std::stop_token stop_;
  Object<GCancellable> cancellable_;
  // Last, so that it has gone before what it cancels.
  std::stop_callback<Cancel> on_stop_;
};

/// Calls a function of libsecret, whose last two parameters are a cancellable and an error.
auto call(const Cancellation& cancellation, CredentialErrorKind kind_of_failure, auto function,
          auto... args) {
  // Failure is judged by the error and not by the result, because null can be a proper answer, as
  // it is for a default keyring that does not exist.
  GError* reported = nullptr;
  auto result = function(args..., cancellation.get(), &reported);
  const Owned<GError, free_error> error(reported);
  // After a stop the kind is `Io` whatever the step, so that a cancelled connection does not look
  // like a missing backend.
  if (error) throw CredentialError(cancellation.asked() ? Io : kind_of_failure, error->message);
  return result;
}

void refuse_if_locked(bool locked) {
  if (locked) throw CredentialError(Locked, "the keyring is locked");
}

/// One credential's place in the store. To a plain look-up, a locked keyring would seem empty.
class Slot {
 public:
  // The members are initialised in the order of their declaration, and the connection already
  // needs the cancellation.
  Slot(CredentialName name, const std::stop_token& stop)
      : cancellation_(stop),
        service_(call(cancellation_, NoBackend, libsecret().secret_service_get_sync,
                      SECRET_SERVICE_OPEN_SESSION)),
        attributes_(libsecret().g_hash_table_new(libsecret().g_str_hash, libsecret().g_str_equal)) {
    set_attribute("service", name.service);
    set_attribute("username", name.account);
    const Object<SecretCollection> keyring(
        call(cancellation_, Io, libsecret().secret_collection_for_alias_sync, service_.get(),
             SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE));
    if (!keyring) throw CredentialError(NoBackend, "there is no default keyring");
    // For `store` this is the only check of the lock; `items` also checks each item that it finds.
    refuse_if_locked(libsecret().secret_collection_get_locked(keyring.get()));
  }

  std::vector<Object<SecretItem>> items() const {
    // Without `SECRET_SEARCH_ALL` only the first match would come back, and a deletion could leave
    // others. The flags ask neither to unlock nor to load the secrets, hence `load`.
    const Owned<GList, free_list> list(call(cancellation_, Io,
                                            libsecret().secret_service_search_sync, service_.get(),
                                            nullptr, attributes_.get(), SECRET_SEARCH_ALL));
    std::vector<Object<SecretItem>> found;
    for (const GList* node = list.get(); node; node = node->next) {
      // Takes over the item's reference, as `free_list` frees only the nodes.
      found.emplace_back(static_cast<SecretItem*>(node->data));
    }
    // A separate loop, so that each item already has an owner when a locked one throws.
    for (const auto& item : found) refuse_if_locked(libsecret().secret_item_get_locked(item.get()));
    return found;
  }

  void store(const std::string& label, std::string_view text) const {
    const Value value(
        libsecret().secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
    // Replaces an item with the same attributes, so a write needs no deletion first.
    call(cancellation_, Io, libsecret().secret_service_store_sync, service_.get(), nullptr,
         attributes_.get(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get());
  }

  void load(SecretItem* item) const {
    call(cancellation_, Io, libsecret().secret_item_load_secret_sync, item);
  }

  void remove(SecretItem* item) const {
    call(cancellation_, Io, libsecret().secret_item_delete_sync, item);
  }

 private:
  void set_attribute(const char* key, const char* value) {
    // The table was made without functions to free its entries and keeps these very pointers, so
    // the strings of the name must outlive the slot.
    libsecret().g_hash_table_insert(attributes_.get(), const_cast<char*>(key),
                                    const_cast<char*>(value));
  }

  Cancellation cancellation_;
  Object<SecretService> service_;
  Owned<GHashTable, unref_table> attributes_;
};

}  // namespace

// The Secret Service sets no limit of its own.
std::size_t credential_capacity() { return std::numeric_limits<std::size_t>::max(); }

std::optional<Secret> read_credential(CredentialName name, const std::stop_token& stop) {
  const Slot slot(name, stop);
  const auto items = slot.items();
  if (items.empty()) return std::nullopt;
  // Of several matches the first is used. Its secret must be loaded before it can be fetched
  // below.
  slot.load(items.front().get());
  const Value value(libsecret().secret_item_get_secret(items.front().get()));
  // An item that still has no secret after a load without an error is taken to be locked.
  refuse_if_locked(!value);
  gsize size = 0;
  const char* const bytes = libsecret().secret_value_get(value.get(), &size);
  // The bytes belong to `value`, so they are copied while it lives; the explicit size keeps zero
  // bytes.
  return Secret(std::string(bytes, size));
}

void write_credential(CredentialName name, const std::string& label, const Secret& value,
                      const std::stop_token& stop) {
  Slot(name, stop).store(label, value.expose());
}

void delete_credential(CredentialName name, const std::stop_token& stop) {
  const Slot slot(name, stop);
  // With no match the loop does nothing, which makes deleting an absent credential succeed. An
  // error on one item leaves the later ones in place.
  for (const auto& item : slot.items()) slot.remove(item.get());
}

}  // namespace tavrin::platform
