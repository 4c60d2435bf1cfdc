#include "gui/wizard/command_lines.h"

#include "base/text.h"

namespace tavrin::gui {
namespace {

void add_option(CommandLine& line, std::string_view option, std::string_view field) {
  const std::string_view value = trim(field);
  if (value.starts_with('-')) {
    line.push_back(fmt::format("{}={}", option, value));
  } else if (!value.empty()) {
    line.emplace_back(option);
    line.emplace_back(value);
  }
}

void add_host_user(CommandLine& line, std::string_view user) {
  if (trim(user) != config::default_host_user) add_option(line, "--host-user", user);
}

}  // namespace

CommandLine enroll_cert_command(const WizardForm& form) {
  const std::string url(trim(form.enrollment_url));
  CommandLine line{"enroll-cert"};
  if (!url.starts_with('-')) line.push_back(url);
  add_option(line, "--host-address", form.dev_host);
  add_host_user(line, form.ssh_user);
  if (url.starts_with('-')) line.insert(line.end(), {"--", url});
  return line;
}

CommandLine enroll_key_command(const WizardForm& form, KeyPermissions permissions) {
  CommandLine line{"enroll-key"};
  add_option(line, "--bootstrap", form.bootstrap);
  add_option(line, "--identity", form.key_path.string());
  if (permissions == KeyPermissions::Fix) line.emplace_back("--fix-key-perms");
  add_host_user(line, form.ssh_user);
  return line;
}

}  // namespace tavrin::gui
