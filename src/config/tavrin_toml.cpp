/*
 * Turns the text of tavrin.toml into a `TavrinToml` and back, without touching the disk. Parsing
 * hands `read_toml` a list of fields, each with a callback that stores its value; the callback of
 * a table calls a `read_` function that does the same one level down. Serializing writes auth_mode
 * and then the tables that are present. The key names stand in the readers and again in the
 * writers and have to match, or a saved record does not load as it was.
 */
#include "config/tavrin_toml.h"

#include "base/error.h"
#include "base/text.h"
#include "base/toml.h"
#include "base/toml_writer.h"

namespace tavrin::config {
namespace {

using enum TomlField::Presence;

AuthMode read_auth_mode(const TomlValue& value) {
  // `as_variant` gives the position of the word in the list, so 0 is "cert" and anything else
  // becomes Key. A third word would need a case of its own here.
  return value.as_variant({"cert", "key"}) == 0 ? AuthMode::Cert : AuthMode::Key;
}

/// A word that a later version may have written is no error.
std::optional<DesiredState> read_desired(const TomlValue& value) {
  const std::string word = value.as_string();
  if (word == "running") return DesiredState::Running;
  if (word == "stopped") return DesiredState::Stopped;
  // Reads the same as a missing `desired`, so the next save of this record leaves the unknown word
  // out.
  return std::nullopt;
}

KeyModeBag read_key(const TomlValue& table) {
  KeyModeBag bag;
  table.read_table(
      "KeyModeBag",
      {
          {"host_address", Required, [&](auto& v) { bag.host_address = v.as_string(); }},
          {"host_user", Required, [&](auto& v) { bag.host_user = v.as_string(); }},
          {"identity_file", Required,
           [&](auto& v) { bag.identity_file = v.as_string("path string"); }},
          {"alias", Required, [&](auto& v) { bag.alias = v.as_string(); }},
      });
  return bag;
}

GatewayBag read_gateway(const TomlValue& table) {
  // If `host_address` or `host_port` is missing, the bag keeps its default: an empty string, or no
  // port.
  GatewayBag bag;
  table.read_table(
      "GatewayBag",
      {
          {"enabled", Required, [&](auto& v) { bag.enabled = v.as_bool(); }},
          {"host_address", Optional, [&](auto& v) { bag.host_address = v.as_string(); }},
          {"host_port", Optional, [&](auto& v) { bag.host_port = v.as_u16(); }},
          {"host_user", Required, [&](auto& v) { bag.host_user = v.as_string(); }},
      });
  return bag;
}

WorkspaceBag read_workspace(const TomlValue& table) {
  WorkspaceBag bag;
  table.read_table("WorkspaceBag",
                   {
                       {"blessed", Required, [&](auto& v) { bag.blessed = v.as_string(); }},
                       {"desired", Optional, [&](auto& v) { bag.desired = read_desired(v); }},
                   });
  return bag;
}

void write(TomlWriter& toml, const KeyModeBag& bag) {
  // TOML text has to be UTF-8, while a file name on some systems can hold other bytes. Checked
  // before the table is begun.
  if (!is_valid_utf8(bag.identity_file.string())) {
    throw Error("path contains invalid UTF-8 characters");
  }
  toml.begin_table("key");
  toml.add("host_address", bag.host_address);
  toml.add("host_user", bag.host_user);
  toml.add("identity_file", bag.identity_file.string());
  toml.add("alias", bag.alias);
}

void write(TomlWriter& toml, const GatewayBag& bag) {
  toml.begin_table("gateway");
  toml.add("enabled", bag.enabled);
  toml.add("host_address", bag.host_address);
  toml.add("host_port", bag.host_port);
  toml.add("host_user", bag.host_user);
}

void write(TomlWriter& toml, const WorkspaceBag& bag) {
  toml.begin_table("workspace");
  toml.add("blessed", bag.blessed);
  // TOML has no null, so an unset state is written as no key at all, which reads back as nullopt.
  if (bag.desired)
    toml.add("desired", bag.desired == DesiredState::Running ? "running" : "stopped");
}

}  // namespace

TavrinToml parse_tavrin_toml(std::string_view text) {
  TavrinToml record;
  read_toml(text,
            {
                {"auth_mode", Required, [&](auto& v) { record.auth_mode = read_auth_mode(v); }},
                {"key", Optional, [&](auto& v) { record.key = read_key(v); }},
                {"gateway", Optional, [&](auto& v) { record.gateway = read_gateway(v); }},
                {"workspace", Optional, [&](auto& v) { record.workspace = read_workspace(v); }},
            });
  return record;
}

std::string serialize_tavrin_toml(const TavrinToml& record) {
  TomlWriter toml;
  // Has to come before the tables: a key that follows a [key] or [gateway] header would belong to
  // that table.
  toml.add("auth_mode", record.auth_mode == AuthMode::Cert ? "cert" : "key");
  if (record.key) write(toml, *record.key);
  if (record.gateway) write(toml, *record.gateway);
  if (record.workspace) write(toml, *record.workspace);
  return toml.text();
}

}  // namespace tavrin::config
