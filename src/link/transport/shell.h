#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::link {

/// For a POSIX shell. A word that needs no quoting stays as it is.
std::string shell_quote(std::string_view word);
std::string shell_join(const std::vector<std::string>& words);

}  // namespace tavrin::link
