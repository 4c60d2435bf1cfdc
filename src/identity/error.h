#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "base/path.h"
#include "base/time.h"

namespace tavrin::identity {

enum class AuthErrorKind {
  IdpRejection,
  StateMismatch,
  NonceMismatch,
  EmailNotVerified,
  EmailSubAddressing,
  IdTokenInvalid,
  JwksKeySelection,
  OidcMetadata,
  ServerRejection,
  ServerRejectionRaw,
  OauthTokenError,
  OauthTokenErrorRaw,
  CertWireFormat,
  Other,
};

enum class TokenStoreErrorKind { NoBackend, Locked, Io };
enum class TokenAccessErrorKind { NoRetained, NotAuthenticated, ClientMismatch };
enum class GatewayClaimErrorKind { GatewayKeyAbsent, GatewayValueInvalid };

enum class IdentityErrorKind {
  Config,
  ForeignKeyAtManagedPath,
  Network,
  NetworkInDoubt,
  NetworkInDoubtSuspended,
  Io,
  Timeout,
  ServiceError,
  Auth,
  TokenStore,
  TokenAccess,
  ConnectTarget,
  Internal,
  UserCancelled,
};

/// Every failure of this folder. `Auth`, `TokenStore`, `TokenAccess` and `ConnectTarget` have a
/// finer kind, whose message is the error's cause.
class IdentityError : public ErrorOf<IdentityErrorKind> {
 public:
  static IdentityError config(std::string_view text);
  static IdentityError foreign_key_at_managed_path(const Path& path);
  static IdentityError network(std::string_view text);
  static IdentityError network_in_doubt(std::string_view text);
  static IdentityError network_in_doubt_suspended(std::string_view text);
  static IdentityError io(std::string_view text);
  static IdentityError timeout(std::string_view url, Duration elapsed);
  static IdentityError service_error(std::uint16_t status, std::string_view body);
  static IdentityError internal(std::string_view text);
  static IdentityError user_cancelled();

  /// `detail` is the reason or the whole text; the four mismatches and email
  /// refusals take none.
  static IdentityError auth(AuthErrorKind kind, std::string_view detail = {});
  static IdentityError idp_rejection(std::string_view error,
                                     const std::optional<std::string>& description);
  static IdentityError server_rejection(std::uint16_t status, std::string_view message);
  static IdentityError oauth_token_error(std::string_view error,
                                         const std::optional<std::string>& description);

  /// Only `Io` takes a `detail`.
  static IdentityError token_store(TokenStoreErrorKind kind, std::string_view detail = {});
  static IdentityError token_access(TokenAccessErrorKind kind);
  static IdentityError connect_target(GatewayClaimErrorKind kind, std::string_view text);

  /// Whether it has this finer kind.
  template <typename FinerKind>
  bool is(FinerKind kind) const {
    const auto* own = std::get_if<FinerKind>(&finer_kind_);
    return own && *own == kind;
  }

  /// The provider's code, such as "invalid_grant", of an `OauthTokenError`; otherwise empty.
  const std::string& oauth_code() const { return oauth_code_; }

 private:
  using AnyFinerKind = std::variant<std::monostate, AuthErrorKind, TokenStoreErrorKind,
                                    TokenAccessErrorKind, GatewayClaimErrorKind>;

  IdentityError(IdentityErrorKind kind, std::string message) : ErrorOf(kind, std::move(message)) {}
  IdentityError(IdentityErrorKind kind, std::string_view prefix, AnyFinerKind finer_kind,
                const std::string& cause);

  AnyFinerKind finer_kind_;
  std::string oauth_code_;
};

/// An `Io` error that reads "<context> <path>: <error>".
IdentityError io_error_with_context(std::string_view context, const Path& path, const Error& error);

}  // namespace tavrin::identity
