#include "gui/settings.h"

namespace tavrin::gui {

std::string_view console_workspaces_url() { return "https://" TAVRIN_CONSOLE_HOST "/workspaces"; }

}  // namespace tavrin::gui
