/*
 * Holds one parsed command line as plain data: a struct per command, gathered in the variant that
 * `Cli` carries beside the program-wide options. The grammar points at these members, and `run`
 * later visits the variant and picks the code by the type of the struct. The type therefore
 * matters even where a struct is empty, and deriving from `Window` selects the dispatch that
 * detaches the console. An optional member keeps "not given" apart from a given value.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/path.h"
#include "config/host_user.h"
#include "config/ssh_config.h"
#include "gui/theme.h"

// A parsed command line. A member's initial value is the default of its option.
namespace tavrin::cli {

// Both this name and the port below are shared defaults: `Share` and `Mount` use the same port,
// and `Mount` and `Unmount` the same name, so the commands match when run without options.
inline constexpr auto default_share_name = "tavrin-59";
inline constexpr std::uint16_t default_share_port = 1445;

/// Exactly one character, which need not be a letter.
struct Drive {
  std::string letter = "Z";
};

struct EnrollCert {
  std::string bootstrap_url;
  std::optional<std::string> host_address;
  std::string host_user = config::default_host_user;
  std::optional<std::string> provisioner;
  bool replace = false;
  bool yes = false;
  bool gateway = false;
};

struct EnrollKey {
  std::string bootstrap;
  Path identity;
  std::string host_user = config::default_host_user;
  bool replace = false;
  bool fix_key_perms = false;
};

struct Unenroll {};

struct Login {
  std::optional<std::string> provisioner;
};

struct Renew {};

struct Logout {};

struct Up {
  bool json = false;
};

struct Down {
  bool json = false;
};

struct Destroy {
  bool json = false;
  bool yes = false;
};

struct Status {
  bool json = false;
};

struct Bless {
  std::optional<std::string> selector;
  bool show = false;
  bool clear = false;
};

struct Bridge {
  std::uint16_t port = config::default_bridge_port;
  std::optional<std::string> user;
};

/// What the commands that open a window have in common.
struct Window {
  gui::Theme theme = gui::Theme::System;
};

struct Menubar : Window {
  bool at_login = false;
};

struct Wizard : Window {};

struct ConnectClaude : Window {};

struct SetupCodex : Window {
  bool in_codex = false;
};

struct CheckCodex {};

struct Share {
  std::uint16_t port = default_share_port;
  std::optional<std::string> password;
  std::optional<std::string> user;
};

struct Mount {
  std::uint16_t port = default_share_port;
  std::string user = "ubuntu";
  std::string password;
  std::string share = default_share_name;
  Drive drive;
};

struct Unmount {
  std::string share = default_share_name;
  Drive drive;
};

/// In the order in which help lists them.
using CliCommand = std::variant<EnrollCert, EnrollKey, Unenroll, Login, Renew, Logout, Up, Down,
                                Destroy, Status, Bless, Bridge, Menubar, Wizard, ConnectClaude,
                                SetupCodex, CheckCodex, Share, Mount, Unmount>;

// Left untouched, `command` holds `Menubar{}`, which is a `Window`. When `gitversion` is set,
// `execute` prints the commit and returns before logging starts, and `command` is ignored.
struct Cli {
  CliCommand command = Menubar{};
  std::optional<Path> log_file;
  bool no_log = false;
  bool gitversion = false;
};

}  // namespace tavrin::cli
