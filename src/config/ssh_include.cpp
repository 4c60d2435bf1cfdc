/*
 * Recognises, adds and removes the line by which the user's ssh-config includes the managed file.
 * Lines are matched by the path they name, so an absolute path counts as well as one with `~`.
 * Installing rebuilds the text with the line on top and drops other copies, while removing cuts
 * bytes out and leaves the user's line ends alone. Both return false without writing when there is
 * nothing to change.
 */
#include "config/ssh_include.h"

#include "base/text.h"
#include "config/atomic_file.h"
#include "config/paths.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tavrin::config {
namespace {

constexpr std::string_view byte_order_mark = "\uFEFF";

// A `#` within quotes belongs to the value: `"a#b" # note` is cut before the second `#`.
std::string_view without_comment(std::string_view text) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') quoted = !quoted;
    if (text[i] == '#' && !quoted) return text.substr(0, i);
  }
  return text;
}

// With the profile `/home/u`, `~/x` becomes `/home/u/x`. A form such as `~other/x` names someone
// else's folder and stays as written, as does any tilde when there is no profile.
Path expand_tilde(std::string_view value, const std::optional<Path>& profile) {
  const bool has_tilde = value == "~" || value.starts_with("~/") || value.starts_with("~\\");
  return has_tilde && profile ? profile->with_suffix(value.substr(1)) : value;
}

bool opens_block(std::string_view line) {
  // ssh also accepts `Host=name`, whose first word would otherwise be `Host=name` and go
  // unnoticed.
  const auto words = split_words(line.substr(0, line.find('=')));
  return !words.empty() && (equals_ignoring_case(words.front(), "host") ||
                            equals_ignoring_case(words.front(), "match"));
}

std::string with_include_on_top(std::string_view text, const Path& managed_ssh_config,
                                const std::optional<Path>& profile) {
  std::string kept;
  for (const std::string_view line : split_lines(text)) {
    // Drops empty lines from the top, including those that followed a removed Include, so that
    // they do not pile up below the new one.
    if (kept.empty() && line.empty()) continue;
    if (!is_managed_include_line(line, managed_ssh_config, profile)) kept.append(line) += '\n';
  }
  const std::string_view rest = trim_end(kept);
  if (rest.empty()) return fmt::format("{}\n", managed_include_line);
  // A text of `Host a` becomes the Include, an empty line and `Host a`.
  return fmt::format("{}\n\n{}\n", managed_include_line, rest);
}

/// With its line end.
std::string_view take_line(std::string_view& text) {
  // A last line without a line end is taken whole, so each call shortens a text that is not empty
  // and the loop in `without_managed_include` ends.
  const std::size_t end = text.find('\n');
  const std::string_view line = text.substr(0, end == text.npos ? end : end + 1);
  text.remove_prefix(line.size());
  return line;
}

}  // namespace

bool is_managed_include_line(std::string_view line, const Path& managed_ssh_config,
                             const std::optional<Path>& profile) {
  constexpr std::string_view keyword = "Include";
  const auto words = split_words(line);
  if (words.empty() || words.front() != keyword) return false;
  // All that follows the keyword is one path here, so a line that includes several files does not
  // match and is kept.
  const std::string_view value = trim(without_comment(trim_start(line).substr(keyword.size())));
  return !value.empty() && is_same_path(expand_tilde(value, profile), managed_ssh_config);
}

bool has_managed_include(std::string_view text, const Path& managed_ssh_config,
                         const std::optional<Path>& profile) {
  for (const std::string_view line : split_lines(text)) {
    if (is_managed_include_line(line, managed_ssh_config, profile)) return true;
    if (opens_block(line)) break;
  }
  return false;
}

std::string without_managed_include(std::string_view bytes, const Path& managed_ssh_config,
                                    const std::optional<Path>& profile) {
  // Set aside first, since the mark would otherwise cling to the first keyword and hide a leading
  // Include.
  std::string kept(bytes.starts_with(byte_order_mark) ? byte_order_mark : "");
  bytes.remove_prefix(kept.size());
  // `leading` holds for the first line alone, where `with_include_on_top` puts the Include. An
  // empty line after a later match is the user's own and stays.
  for (bool leading = true; !bytes.empty(); leading = false) {
    const std::string_view line = take_line(bytes);
    if (!is_managed_include_line(line, managed_ssh_config, profile)) {
      kept += line;
    } else if (leading && (bytes.starts_with('\n') || bytes.starts_with("\r\n"))) {
      take_line(bytes);
    }
  }
  return kept;
}

bool install_managed_include(const SshConfigFiles& files) {
  const std::optional<Path> profile = platform::profile_dir();
  std::string text = platform::read_text_file_if_exists(files.user_ssh_config).value_or("");
  // A file with the mark is rewritten even if it has the Include, whose old copy
  // `with_include_on_top` drops, so it does not appear twice.
  if (text.starts_with(byte_order_mark)) {
    text.erase(0, byte_order_mark.size());  // ssh takes it for part of a keyword.
  } else if (has_managed_include(text, files.managed_ssh_config, profile)) {
    return false;
  }
  replace_user_file_now(files.user_ssh_config,
                        with_include_on_top(text, files.managed_ssh_config, profile));
  return true;
}

bool remove_managed_include(const SshConfigFiles& files) {
  // A missing file has no line to lose and is not created.
  if (!platform::file_status(files.user_ssh_config)) return false;
  const std::string before = platform::read_file(files.user_ssh_config);
  const std::string after =
      without_managed_include(before, files.managed_ssh_config, platform::profile_dir());
  if (after == before) return false;
  replace_user_file_now(files.user_ssh_config, after);
  return true;
}

}  // namespace tavrin::config
