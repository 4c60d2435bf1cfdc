#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// application/x-www-form-urlencoded, as the WHATWG URL Standard defines it.
namespace tavrin::identity {

using FormPair = std::pair<std::string_view, std::string_view>;

std::string encode_form(std::span<const FormPair> pairs);

/// Never fails: a stray "%" stays, and invalid UTF-8 is replaced.
std::vector<std::pair<std::string, std::string>> decode_form(std::string_view text);

}  // namespace tavrin::identity
