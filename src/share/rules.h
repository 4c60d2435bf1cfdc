#pragma once

#include <optional>
#include <string_view>

// Each gives the first rule that the value breaks. A value that breaks none is safe in the set-up
// script and in smb.conf.
namespace tavrin::share {

using BrokenRule = std::optional<std::string_view>;

BrokenRule check_password(std::string_view password);
BrokenRule check_user(std::string_view user);
BrokenRule check_home(std::string_view home);

}  // namespace tavrin::share
