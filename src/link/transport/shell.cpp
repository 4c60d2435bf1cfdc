#include "link/transport/shell.h"

#include "base/text.h"

namespace tavrin::link {

std::string shell_quote(std::string_view word) {
  if (!word.empty() && is_alnum_or(word, "+,-./:=@_")) return std::string(word);
  return '\'' + replace_all(word, "'", R"('\'')") + '\'';
}

std::string shell_join(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + shell_quote(word);
  return line;
}

}  // namespace tavrin::link
