#pragma once

#include <libsecret/secret.h>

// The functions of libsecret and GLib that the credential store calls, found in the library when
// first needed. Linked at build time, they would make every command load and bind GLib's dozen
// libraries as it starts, and most commands never touch the store.
namespace tavrin::platform {

#define TAVRIN_LIBSECRET_FUNCTIONS(X) \
  X(g_cancellable_cancel)             \
  X(g_cancellable_new)                \
  X(g_error_free)                     \
  X(g_hash_table_insert)              \
  X(g_hash_table_new)                 \
  X(g_hash_table_unref)               \
  X(g_list_free)                      \
  X(g_object_unref)                   \
  X(g_str_equal)                      \
  X(g_str_hash)                       \
  X(secret_collection_for_alias_sync) \
  X(secret_collection_get_locked)     \
  X(secret_item_delete_sync)          \
  X(secret_item_get_locked)           \
  X(secret_item_get_secret)           \
  X(secret_item_load_secret_sync)     \
  X(secret_service_get_sync)          \
  X(secret_service_search_sync)       \
  X(secret_service_store_sync)        \
  X(secret_value_get)                 \
  X(secret_value_new)                 \
  X(secret_value_unref)

struct Libsecret {
// The argument is the name being declared, which no operator around it can bind to.
#define TAVRIN_MEMBER(name) decltype(&::name) name;  // NOLINT(bugprone-macro-parentheses)
  TAVRIN_LIBSECRET_FUNCTIONS(TAVRIN_MEMBER)
#undef TAVRIN_MEMBER
};

/// Opened once for the whole process, and never closed. Throws a `CredentialError` of kind
/// `NoBackend` when libsecret cannot be loaded.
const Libsecret& libsecret();

}  // namespace tavrin::platform
