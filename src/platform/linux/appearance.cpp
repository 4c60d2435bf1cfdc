/*
 * Goes by `GTK_THEME` alone, in any case of letters: "Adwaita:Dark" is dark, unset is not.
 */
#include "platform/appearance.h"

#include "base/text.h"
#include "platform/environment.h"

namespace tavrin::platform {

bool system_prefers_dark() {
  return to_ascii_lower(get_env("GTK_THEME").value_or("")).ends_with("dark");
}

void set_dark_title_bars(bool /*dark*/) {}

}  // namespace tavrin::platform
