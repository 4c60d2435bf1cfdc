/*
 * Holds a password, a user name and a home path to limits of length and character. Each check
 * returns at the first broken rule, with a text that reads on from the name of the value.
 */
#include "share/rules.h"

#include "base/text.h"

namespace tavrin::share {

BrokenRule check_password(std::string_view password) {
  if (password.empty()) return "must not be empty";
  if (password.size() < 8) return "must be at least 8 characters, so it can be redacted from logs";
  if (!is_alnum_or(password, "")) return "must contain ASCII letters and digits only";
  return std::nullopt;
}

BrokenRule check_user(std::string_view user) {
  if (user.empty()) return "must not be empty";
  if (user.size() > 64) return "must be at most 64 characters";
  if (!is_alnum_or(user, "_-.")) return "must contain ASCII letters, digits, '_', '-' or '.' only";
  // The character rule lets '-' through anywhere, so `a-b` passes and `-ab` is stopped only here.
  if (user.starts_with('-')) return "must not start with '-'";
  return std::nullopt;
}

BrokenRule check_home(std::string_view home) {
  // An empty path fails here too, so it needs no check of its own.
  if (!home.starts_with('/')) return "must be an absolute path";
  if (home.size() > 256) return "must be at most 256 characters";
  if (!is_alnum_or(home, "/_-.")) {
    return "must contain ASCII letters, digits, '/', '_', '-' or '.' only";
  }
  return std::nullopt;
}

}  // namespace tavrin::share
