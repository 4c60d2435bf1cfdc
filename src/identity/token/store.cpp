#include "identity/token/store.h"

#include "async/blocking.h"
#include "async/race.h"
#include "base/text.h"
#include "identity/error.h"
#include "identity/file_lock.h"
#include "identity/http/url.h"
#include "identity/log.h"
#include "identity/secret_record.h"
#include "logging/redaction.h"
#include "platform/credential_store.h"
#include "platform/environment.h"

namespace tavrin::identity {
namespace {

constexpr platform::CredentialName slot{.service = "io.vorandel.quandel-identity",
                                        .account = "refresh-token"};
constexpr std::string_view owner = "quandel-identity";

IdentityError store_error(const platform::CredentialError& error) {
  using Kind = platform::CredentialErrorKind;
  using enum TokenStoreErrorKind;
  if (error.kind() == Kind::Io) return IdentityError::token_store(Io, error.message());
  return IdentityError::token_store(error.kind() == Kind::Locked ? Locked : NoBackend);
}

/// A call that has not ended within its limit is given up, which cancels what it waits for.
template <typename Call, typename T = std::invoke_result_t<Call, std::stop_token>>
Task<T> with_store(Call call) {
  ensure_keystore();
  std::optional<async::Value<T>> result;
  try {
    result = co_await async::with_timeout(keyring_time_limit, async::run_blocking(std::move(call)));
  } catch (const platform::CredentialError& error) {
    throw store_error(error);
  }
  if (!result) {
    throw IdentityError::token_store(
        TokenStoreErrorKind::Io,
        fmt::format("the keyring did not answer within {} s", keyring_time_limit / 1s));
  }
  if constexpr (!std::is_void_v<T>) co_return std::move(*result);
}

void hide_from_log(const StoredToken& token) {
  static logging::SecretSlot last_loaded;
  logging::register_slot_secret(last_loaded, token.refresh_token.expose());
}

Path refresh_lock_dir() {
  if (const auto folder = platform::local_data_dir()) return *folder / owner;
  if (const auto folder = platform::profile_dir()) return *folder / owner;
  token_access_log.warn(
      "no per-user directory for the refresh lock; falling back to the OS temp dir");
  std::string user = platform::get_env("USERNAME").value_or("");
  std::erase_if(user, [](char c) { return !is_alnum_or({&c, 1}, "-_"); });
  return platform::temp_dir() / fmt::format("{}-{}", owner, user.empty() ? "shared" : user);
}

}  // namespace

bool stored_token_matches(const StoredToken& stored, std::string_view issuer,
                          std::string_view subject) {
  return stored.subject == subject && is_same_issuer(stored.issuer, issuer);
}

Secret serialize_stored_token(const StoredToken& token) {
  return Secret(fmt::format(
      R"({{"issuer":{},"subject":{},"email":{},"client_id":{},"refresh_token":{}}})",
      to_compact_json(token.issuer), to_compact_json(token.subject), to_compact_json(token.email),
      token.client_id ? to_compact_json(*token.client_id) : "null",
      quote_secret(token.refresh_token).expose()));
}

StoredToken parse_stored_token(std::string_view json) {
  const SecretRecord record(json, {"issuer", "subject", "email", "client_id", "refresh_token"});
  const JsonObject fields = record.fields();
  return {.issuer = fields.required<std::string>("issuer"),
          .subject = fields.required<std::string>("subject"),
          .email = fields.required<std::string>("email"),
          .client_id = fields.optional<std::string>("client_id"),
          .refresh_token = record.secret("refresh_token")};
}

void check_room_to_rotate(const StoredToken& stored) {
  const std::size_t record = serialize_stored_token(stored).expose().size();
  const std::size_t token = stored.refresh_token.expose().size();
  const std::size_t capacity = platform::credential_capacity();
  if (record <= capacity && capacity - record >= token) return;
  throw IdentityError::token_store(
      TokenStoreErrorKind::Io,
      fmt::format("the retained refresh token takes {} bytes, and one twice as long would not fit "
                  "in the {} bytes that the keystore keeps; it was not redeemed",
                  token, capacity));
}

void ensure_keystore() {
  const std::string variable = "QUANDEL_TOKEN_STORE";
  const std::string choice = platform::get_env(variable).value_or("");
  if (choice.empty() || choice == "auto") return;
  throw IdentityError::config(fmt::format(
      "unrecognized {}={}; only a native OS keystore is allowed", variable, debug_quote(choice)));
}

Task<std::optional<StoredToken>> load_token() {
  const auto stored = co_await with_store(
      [](const std::stop_token& stop) { return platform::read_credential(slot, stop); });
  if (!stored) co_return std::nullopt;
  try {
    StoredToken token = parse_stored_token(stored->expose());
    hide_from_log(token);
    co_return token;
  } catch (const Error& error) {
    throw IdentityError::token_store(TokenStoreErrorKind::Io,
                                     fmt::format("malformed stored credential: {}", error));
  }
}

Task<> save_token(const StoredToken& token) {
  std::string label(owner);
  if (!token.email.empty()) label += fmt::format(" ({})", token.email);
  return with_store([label, record = serialize_stored_token(token)](const std::stop_token& stop) {
    platform::write_credential(slot, label, record, stop);
  });
}

Task<> delete_token() {
  return with_store([](const std::stop_token& stop) { platform::delete_credential(slot, stop); });
}

Task<platform::FileLock> acquire_refresh_lock() {
  return acquire_lock(refresh_lock_dir() / "refresh.lock");
}

}  // namespace tavrin::identity
