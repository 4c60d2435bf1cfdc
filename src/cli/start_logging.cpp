/*
 * Readies the log of one run: the command's passwords go to the redaction, the log is opened, and
 * a header follows if the log has a location. The header carries a summary of the enrollment,
 * drawn from tavrin.toml and the presence of a user certificate. A `TavrinTomlError` becomes a
 * field of that summary, so a broken record is logged and does not stop the start.
 */
#include "cli/start_logging.h"

#include "base/json.h"
#include "cli/grammar/syntax.h"
#include "config/paths.h"
#include "config/state_file.h"
#include "logging/redaction.h"

namespace tavrin::cli {
namespace {

void register_password(const CliCommand& command) {
  if (const auto* mount = std::get_if<Mount>(&command)) logging::register_secret(mount->password);
  // A share may come without a password, so the optional is tested before it is dereferenced.
  if (const auto* share = std::get_if<Share>(&command); share && share->password) {
    logging::register_secret(*share->password);
  }
}

bool opens_window(const CliCommand& command) {
  // The test runs on the type that the variant holds, so a new command counts as soon as it
  // derives from `Window`.
  return std::visit([]<typename T>(const T&) { return std::derived_from<T, Window>; }, command);
}

Json summarize(const config::TavrinToml& record) {
  Json summary{{"auth_mode", record.auth_mode == config::AuthMode::Cert ? "Cert" : "Key"}};
  const auto add_host = [&](const auto& table) {
    summary["configured_host_address"] = table.host_address;
    summary["host_user"] = table.host_user;
  };
  if (record.gateway) {
    summary["gateway"] = record.gateway->enabled;
    add_host(*record.gateway);
  }
  // Runs after the gateway, so when both tables exist the key's address and user replace the
  // gateway's.
  if (record.key) add_host(*record.key);
  if (record.workspace) summary["blessed"] = record.workspace->blessed;
  return summary;
}

Json summarize_state_file(const Path& directory) {
  try {
    const auto record = config::load_tavrin_toml(directory);
    return record ? summarize(*record) : Json{{"enrolled", false}};
  } catch (const config::TavrinTomlError& error) {
    return {{"config_error", error.message()}};
  }
}

Json summarize_enrollment() {
  const auto directory = config::default_config_dir();
  // Without a config folder this starts as an empty object, to which the certificate's field can
  // still be added.
  Json summary = directory ? summarize_state_file(*directory) : Json::object();
  summary["cert"] = config::user_cert_present();
  return summary;
}

}  // namespace

void start_logging(const Cli& cli, const logging::SessionHeader& header) {
  // Has to precede `init_logging`, or a line logged in between could show the password.
  register_password(cli.command);
  logging::init_logging({.log_file = cli.log_file,
                         .surface = std::string(command_name(cli.command)),
                         .no_log = cli.no_log,
                         .gui = opens_window(cli.command)});
  if (logging::log_location()) logging::write_session_header(header, summarize_enrollment());
}

}  // namespace tavrin::cli
