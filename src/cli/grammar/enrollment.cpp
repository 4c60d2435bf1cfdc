#include "cli/grammar/syntax.h"

namespace tavrin::cli {

Syntax syntax_of(EnrollCert& options) {
  return {
      .name = "enroll-cert",
      .about =
          "Cert-mode enrollment: parse the bootstrap URL (`https://<service-url>#fp=<sha256-hex>` "
          "distributed by your admin), pin the step-ca TLS root, fetch the SSH host CA pubkey, and "
          "persist the per-deployment config under `~/.config/vorandel/tavrin/`. After this, "
          "`tavrin login` runs without flags. See `tavrin enroll-key` for the key-mode counterpart "
          "(no step-ca, no OIDC)",
      .arguments =
          {
              {.name = "BOOTSTRAP_URL",
               .target = &options.bootstrap_url,
               .required = true,
               .help = "`https://<service-url>#fp=<sha256-hex>` — the share-string the admin "
                       "distributed via Slack / onboarding wiki"},
              {.name = "--host-address",
               .value_name = "HOST_ADDRESS",
               .target = &options.host_address,
               .help = "SSH dev host (e.g. `dev.example.com`), with an optional `:port` (e.g. "
                       "`127.0.0.1:2222`) for a bouncer sshd on a non-standard port; without one, "
                       "OpenSSH's default 22 is used",
               .details = "OPTIONAL: omit it to enroll in auto-discover mode — the SSH endpoint is "
                          "resolved from the OIDC discovery doc (`vorandel_ssh_gateway`) at "
                          "`login`. Omitting it implies `--gateway`."},
              {.name = "--host-user",
               .value_name = "HOST_USER",
               .target = &options.host_user,
               .help = "SSH user on the dev host. Defaults to `quandel`"},
              {.name = "--provisioner",
               .value_name = "PROVISIONER",
               .target = &options.provisioner,
               .help = "OIDC provisioner. Required only when step-ca exposes more than one OIDC "
                       "provisioner with SSH-CA enabled; if omitted, the singleton is auto-picked"},
              {.name = "--replace",
               .target = &options.replace,
               .help = "Overwrite an existing identity profile. Refuses by default to protect "
                       "against an attacker phishing you into re-enrolling at a malicious step-ca"},
              {.name = "--yes",
               .short_name = "-y",
               .target = &options.yes,
               .help = "Skip the interactive `--replace` confirmation. Required when stdin is not "
                       "a TTY (CI, pipe-fed runs)"},
              {.name = "--gateway",
               .target = &options.gateway,
               .help = "Mark this host as a bouncer gateway (PaaS) rather than a direct dev host. "
                       "Enables gateway auth: the retained OAuth access token is forwarded to the "
                       "gateway front door on connect"},
          },
  };
}

Syntax syntax_of(EnrollKey& options) {
  return {
      .name = "enroll-key",
      .about =
          "Key-mode enrollment: parse the `<host>#fp=SHA256:<b64>` bootstrap string that your "
          "admin distributed out of band, fetch the host's live ed25519 key with an `ssh-keyscan`, "
          "refuse if its fingerprint differs from the bootstrap, and pin it (`pin_host_key`). No "
          "OIDC and no certificate: your existing SSH private key (`--identity`) is the "
          "credential. tavrin reads that file only to check its permissions and, with your "
          "consent, to tighten them when OpenSSH would refuse the key; it never modifies, persists "
          "or deletes its contents. Ends with a `whoami` probe, so success means that "
          "authentication works end to end",
      .arguments =
          {
              {.name = "--bootstrap",
               .value_name = "BOOTSTRAP",
               .target = &options.bootstrap,
               .required = true,
               .help = "`<host>#fp=SHA256:<b64>` — bootstrap string the admin distributed via "
                       "Slack / wiki"},
              {.name = "--identity",
               .value_name = "PATH",
               .target = &options.identity,
               .required = true,
               .help = "Path to the user's existing SSH private key (e.g. `~/.ssh/id_ed25519`)"},
              {.name = "--host-user",
               .value_name = "HOST_USER",
               .target = &options.host_user,
               .help = "SSH user on the dev host. Defaults to `quandel`"},
              {.name = "--replace",
               .target = &options.replace,
               .help = "Allow a key rotation: replace an existing pin for `tavrin-bouncer` whose "
                       "fingerprint differs from the bootstrap. Refused by default so silent "
                       "rotation can't happen"},
              {.name = "--fix-key-perms",
               .target = &options.fix_key_perms,
               .help = "Restrict the identity file's permissions without prompting when OpenSSH "
                       "would refuse them (chmod 600 / owner-only ACL). Required for "
                       "non-interactive runs that want the fix"},
          },
  };
}

Syntax syntax_of(Unenroll&) {
  return {
      .name = "unenroll",
      .about =
          "Hard uninstall of the trust anchor: remove trust files (`trust/ca.pem`, `trust/ca.fp`, "
          "`known_hosts`, `config.toml`), `tavrin.toml`, the managed `tavrin-ssh.conf`, and the "
          "`Include` line from `~/.ssh/config`. The tavrin-issued SSH keypair + cert under `keys/` "
          "are left for `tavrin logout` to remove — run it first (or use the menubar / wizard "
          "reset, which chains both) for a complete wipe. Deliberately does **not** touch the "
          "user's own SSH private key or the ssh-agent — those are outside tavrin's managed set. "
          "The bridge keypair is likewise preserved: a machine-local secret that survives both "
          "logout and unenroll (see `bridge/keys`). Idempotent",
  };
}

Syntax syntax_of(Login& options) {
  return {
      .name = "login",
      .about =
          "Run the OIDC sign-in: opens a browser, fetches an SSH user cert from the configured "
          "step-ca, writes ~/.config/vorandel/tavrin/tavrin-ssh.conf and ensures the matching "
          "`Include` line is present in ~/.ssh/config. Requires `tavrin enroll-cert` to have run "
          "once first (key-mode users do not run `login`)",
      .arguments =
          {
              {.name = "--provisioner",
               .value_name = "PROVISIONER",
               .target = &options.provisioner,
               .help = "Override `config.toml.default_provisioner` for this run. Required only "
                       "when step-ca exposes more than one OIDC provisioner with SSH-CA enabled "
                       "and `config.toml` did not pre-record the choice"},
          },
  };
}

Syntax syntax_of(Renew&) {
  return {
      .name = "renew",
      .about =
          "Stub: cert renewal is not supported. step-ca rejects non-interactive user-cert renewal "
          "by design (smallstep /certificates#1296). Run `tavrin login` to refresh the cert via "
          "the OIDC flow",
  };
}

Syntax syntax_of(Logout&) {
  return {
      .name = "logout",
      .about =
          "Sign out: delete the SSH user cert, the keypair, and the managed known_hosts; empty "
          "(truncate to zero bytes) the tavrin-managed ssh-config so its `Include` target stays "
          "valid. Best-effort `ssh-add -d` to remove the key from any running ssh-agent",
      .details =
          "Deliberately keeps the trust files (`trust/ca.pem`, `trust/ca.fp`, `config.toml`, "
          "`known_hosts`) so re-login does not require re-enroll. Also leaves the `Include` line "
          "in `~/.ssh/config` alone.",
  };
}

}  // namespace tavrin::cli
