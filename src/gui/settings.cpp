#include "gui/settings.h"

namespace tavrin::gui {

std::string_view console_workspaces_url() { return "https://" TAVRIN_CONSOLE_HOST "/workspaces"; }

std::string_view editor_extension_url() {
  return "https://" TAVRIN_MARKETPLACE_HOST "/items?itemName=Vorandel.vorandel-connector";
}

std::string_view codex_installer_url() { return TAVRIN_CODEX_INSTALLER_URL; }

const char* example_enrollment_url() { return "https://" TAVRIN_EXAMPLE_CA_HOST "#fp=…"; }
const char* example_dev_host() { return TAVRIN_EXAMPLE_DEV_HOST; }

}  // namespace tavrin::gui
