/*
 * Builds the shell text that sets up smbd's configuration and password and that checks for its
 * port. Both scripts share one test for a listener on port 445, so that set-up and probe agree on
 * what serving means.
 */
#include "share/smbd/scripts.h"

namespace tavrin::share {
namespace {

// A format string with two fields, `{home}` and `{user}`. The pid directory must stay /tmp,
// because the set-up script looks for /tmp/smbd.pid there.
constexpr auto smb_conf = R"([global]
   server min protocol = SMB2
   server max protocol = SMB3
   security = user
   passdb backend = tdbsam
   log file = /dev/stderr
   panic action = /bin/false
   pid directory = /tmp
   lock directory = /tmp
   state directory = /tmp
   cache directory = /tmp
   private dir = /tmp
   ncalrpc dir = /tmp/ncalrpc

[tavrin-59]
   path = {home}
   valid users = {user}
   read only = no
   browseable = yes
   follow symlinks = yes
   # Disable server-side oplocks and directory leases. With them on
   # (the Samba 4 default), Windows clients hold a directory lease
   # and serve stale enumeration listings from the lease's cache
   # window even when files change underneath. Observed on Windows
   # Server 2025: a file deleted via shell-in-container would
   # disappear briefly (the lease-break packet arrived) and then
   # reappear on F5 because the next enumeration still got stale
   # data from the lease. Disabling here costs us a tiny bit of
   # remote latency on every directory list but matches the user
   # mental model of "the share reflects the filesystem right now."
   oplocks = no
   level2 oplocks = no
   kernel oplocks = no
)";

// awk must stop at the first match: it fails on reaching tcp6 in a kernel without IPv6.
constexpr auto port_445_listens =
    R"(awk 'NR > 1 && $4 == "0A" && $2 ~ /:01BD$/ { found = 1; exit } END { exit !found }' )"
    "/proc/net/tcp /proc/net/tcp6 2>/dev/null";

// printf is built into bash, so the password is in no process's arguments.
constexpr auto setup = R"sh(mkdir -p /etc/samba /tmp/ncalrpc || exit 1
cat > /etc/samba/smb.conf <<"TAVRINEOF" || exit 1
{conf}
TAVRINEOF
IFS= read -r password
seed() {{ printf '%s\n' "$password" "$password" | smbpasswd -s "$@" '{user}' >/dev/null 2>&1; }}
seed -a || seed || exit 19
{listens} && exit 17
pid=$(cat /tmp/smbd.pid 2>/dev/null)
[ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = smbd ] && exit 18
rm -f /tmp/smbd.pid)sh";

// Sleeps between checks but not after the last: at 30 checks `i` reaches 30, the second test fails
// and the loop ends after 29 sleeps.
constexpr auto listen_probe =
    "i=0; while [ $i -lt {checks} ]; do {listens} && exit 0; i=$((i+1)); "
    "[ $i -lt {checks} ] && sleep 1; done; exit 1";

}  // namespace

// The password is set before the port is looked at, so also when a daemon already serves. A pid
// file whose process is not called smbd counts as stale and is removed, and the script then ends
// with 0, for a launch.
std::string setup_script(const sandbox::LoginUser& user) {
  const std::string conf =
      fmt::format(smb_conf, fmt::arg("home", user.home), fmt::arg("user", user.name));
  // The configuration and the awk test go in as arguments, so their own braces are not read as
  // fields; braces written in `setup` itself must be doubled.
  return fmt::format(setup, fmt::arg("conf", conf), fmt::arg("user", user.name),
                     fmt::arg("listens", port_445_listens));
}

std::string listen_probe_script() {
  return fmt::format(listen_probe, fmt::arg("checks", 30), fmt::arg("listens", port_445_listens));
}

}  // namespace tavrin::share
