#pragma once

#include <string_view>

// The bytes of the files that are compiled into the program.
namespace tavrin::gui {

enum class Picture { AppIcon, BrandMark, TrayMark, ClaudeApp, CodexApp };
enum class Typeface { InterRegular, InterMedium, InterSemibold, Monospace };

std::string_view png_of(Picture picture);
std::string_view font_file_of(Typeface typeface);

}  // namespace tavrin::gui
