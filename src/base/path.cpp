/*
 * Takes paths apart and joins them by their text alone, without reading the disk. The operations
 * turn the text into the standard library's path type, let that do the work and turn a resulting
 * path back into text.
 */
#include "base/path.h"

#include <filesystem>

namespace tavrin::inline base {
namespace {

using Lexical = std::filesystem::path;

// One unit per byte and back. Only ASCII has a meaning in a path, so nothing needs decoding.
Lexical to_lexical(const Path& path) {
  return Lexical::string_type(path.string().begin(), path.string().end());
}

std::string to_text(const Lexical& path) { return {path.native().begin(), path.native().end()}; }

}  // namespace

bool Path::is_absolute() const {
  // libstdc++ does not know Windows' \\server\share.
  const bool is_share = Lexical::preferred_separator == '\\' && text_.starts_with(R"(\\)");
  return is_share || to_lexical(*this).is_absolute();
}

Path Path::parent_path() const { return to_text(to_lexical(*this).parent_path()); }

std::string Path::filename() const { return to_text(to_lexical(*this).filename()); }

std::string Path::extension() const { return to_text(to_lexical(*this).extension()); }

// The library adds the dot if it is missing, and an empty extension removes the old one.
Path Path::with_extension(std::string_view extension) const {
  return to_text(to_lexical(*this).replace_extension(to_lexical(extension)));
}

Path Path::lexically_normal() const { return to_text(to_lexical(*this).lexically_normal()); }

bool Path::is_within(const Path& folder) const {
  // Seen from /a, /a/x/../b becomes b and is within, while /ab becomes ../ab and is not. The
  // folder itself becomes a single dot, which counts as within. An absolute path against a
  // relative one has no answer and comes out empty.
  const Lexical relative = to_lexical(*this).lexically_normal().lexically_relative(
      to_lexical(folder).lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

Path operator/(const Path& folder, const Path& name) {
  return name.is_absolute() ? name : Path(to_text(to_lexical(folder) / to_lexical(name)));
}

}  // namespace tavrin::inline base
