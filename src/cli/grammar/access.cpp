#include "cli/grammar/syntax.h"

namespace tavrin::cli {

Syntax syntax_of(Bridge& options) {
  return {
      .name = "bridge",
      .about =
          "Run the local SSH bridge: listen on `127.0.0.1:<port>` (default 2259) and dispatch each "
          "accepted session via bouncer's `exec` verb into the user's running container. "
          "Foreground process — use the `Host tavrin-59` alias from the managed ssh-config to "
          "connect. Requires `tavrin up` to have produced a running container first",
      .arguments =
          {
              {.name = "--port",
               .value_name = "PORT",
               .target = &options.port,
               .help = "Override the loopback port. Must match the `Port` directive in the `Host "
                       "tavrin-59` block of the managed ssh-config"},
              {.name = "--user",
               .value_name = "USER",
               .target = &options.user,
               .help = "Run the in-container exec as this user instead of the detected login user "
                       "(`id -un`). Rarely needed — the default follows the image's own user "
                       "(ubuntu / fedora / …)"},
          },
  };
}

Syntax syntax_of(Share& options) {
  return {
      .name = "share",
      .about =
          "Expose the container's `/home/ubuntu` as an SMB share. Starts one persistent `smbd` "
          "inside the container (bound to 127.0.0.1:445 there), binds a local TCP listener on "
          "`127.0.0.1:<port>`, and bridges each accepted connection via a per-accept `nc` exec "
          "inside the container. Foreground — Ctrl+C tears smbd and the listener down. Print the "
          "`smb://` URL on startup; paste it into Finder → Connect to Server. Requires a running "
          "container (`tavrin up`)",
      .arguments =
          {
              {.name = "--port",
               .value_name = "PORT",
               .target = &options.port,
               .help = "Local TCP port to bind on this machine. Default avoids the privileged 445"},
              {.name = "--password",
               .value_name = "PASSWORD",
               .target = &options.password,
               .help =
                   "SMB password seeded into the container's smbpasswd entry for the `ubuntu` "
                   "user. Auto-generated as a 16-char alphanumeric string when omitted; printed in "
                   "the startup banner either way, so users can paste it into Finder. "
                   "Alphanumeric-only is deliberate — the password embeds in `smb://user:pw@host` "
                   "URLs the GUI's Show Files button builds, and percent-encoding edge cases there "
                   "are an avoidable footgun for tavrin's localhost-only use case"},
              {.name = "--user",
               .value_name = "USER",
               .target = &options.user,
               .help = "Force the container user to share (and `/home/<user>`). Default: detect "
                       "the container's login user (e.g. `ubuntu` / `fedora`)"},
          },
  };
}

Syntax syntax_of(Mount& options) {
  return {
      .name = "mount",
      .about =
          "Mount the SMB share that `tavrin share` is serving on `127.0.0.1:<port>` into the local "
          "filesystem. macOS uses `open smb://…` (Finder + diskarbitrationd handle the mount at "
          "`/Volumes/<share>`, no sudo required) and refuses if the mount point is already in use. "
          "Windows uses `New-SmbMapping … -TcpPort` to map a drive letter and is idempotent: a "
          "healthy mapping of our share is reused, a stale one is remapped, and a drive mapped to "
          "another remote is refused",
      .arguments =
          {
              {.name = "--port",
               .value_name = "PORT",
               .target = &options.port,
               .help = "Local TCP port `tavrin share` is bound to"},
              {.name = "--user",
               .value_name = "USER",
               .target = &options.user,
               .help = "SMB username inside the container. `tavrin share` detects this per image "
                       "and reports it on its ready line; the menubar forwards it here. The "
                       "default is only a fallback for a hand-run `mount`, which is local-only and "
                       "cannot detect anything itself"},
              {.name = "--password",
               .value_name = "PASSWORD",
               .target = &options.password,
               .required = true,
               .help = "SMB password — the alphanumeric string `tavrin share` printed on startup"},
              {.name = "--share",
               .value_name = "SHARE",
               .target = &options.share,
               .help = "SMB share name. Matches the `[name]` section in the container's smb.conf"},
              {.name = "--drive",
               .value_name = "DRIVE",
               .target = &options.drive,
               .help = "Drive letter to attach the mount to. Windows-only — macOS addresses by "
                       "mount path under `/Volumes`"},
          },
  };
}

Syntax syntax_of(Unmount& options) {
  return {
      .name = "unmount",
      .about =
          "Detach the share mounted by `tavrin mount`. Idempotent: if the mount point is gone — or "
          "the drive holds a mapping that isn't ours — exits 0 silently. macOS: `diskutil unmount "
          "/Volumes/<share>`. Windows: `Remove-SmbMapping -LocalPath <drive>: -Force`, but only "
          "when that drive maps our share",
      .arguments =
          {
              {.name = "--share",
               .value_name = "SHARE",
               .target = &options.share,
               .help =
                   "SMB share name. On macOS it derives the mount point (`/Volumes/<share>`); on "
                   "Windows it identifies our mapping's RemotePath (`\\\\127.0.0.1\\<share>`) so "
                   "we only detach our own share, never a drive the user mapped themselves"},
              {.name = "--drive",
               .value_name = "DRIVE",
               .target = &options.drive,
               .help = "Drive letter to detach. Windows-only — macOS addresses by mount path under "
                       "`/Volumes`"},
          },
  };
}

}  // namespace tavrin::cli
