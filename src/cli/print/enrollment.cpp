/*
 * Turns the reports of enrolling, signing in, signing out and unenrolling into text on stdout. The
 * public printers take a finished report and only read it. Two helpers named `describe` put a host
 * or the outcome of a key removal into words, and `print_next_step` ends an enrollment with the
 * command to run next. Failures found inside a report are printed among the other lines, so one
 * output can show both what was done and what was not.
 */
#include "cli/print/enrollment.h"

#include "cli/print/reports.h"
#include "platform/console.h"

namespace tavrin::cli {
namespace {

using platform::out_line;

// An empty address means that the host is not known yet, and then user and port are left out too.
// An IPv6 address gets brackets so that its colons cannot be mistaken for the one before the port:
// user `dev`, address `fe80::1` and port 2222 give `dev@[fe80::1]:2222`. Without a port the text
// ends after the address.
std::string describe(const identity::ConfigHost& host) {
  if (host.address.empty()) return "discovered at login";
  const bool is_ipv6 = host.address.contains(':');
  return fmt::format("{}@{}{}", host.user, is_ipv6 ? '[' + host.address + ']' : host.address,
                     host.port ? fmt::format(":{}", *host.port) : "");
}

std::string_view describe(identity::AgentRemoval removal) {
  using enum identity::AgentRemoval;
  if (removal == Cleared) return "key removed";
  return removal == NotPresent ? "did not hold the key" : "not available";
}

// A default provisioner wins over the list, since login then needs no option. Only without one
// does the list matter: empty, it leaves nothing to sign in with; otherwise its names are offered
// for `--provisioner`.
void print_next_step(const enrollment::CertEnrollmentReport& report) {
  if (report.profile.default_provisioner) {
    out_line("Next: run `tavrin login`.");
  } else if (report.provisioners.empty()) {
    out_line(
        "Next: ask your admin for an OIDC provisioner with SSH-CA enabled; there is none yet.");
  } else {
    out_line("Next: run `tavrin login --provisioner <name>` with one of: {}",
             fmt::join(report.provisioners, ", "));
  }
}

}  // namespace

void print_enrolled(const enrollment::CertEnrollmentReport& report) {
  out_line("\nenrolled");
  out_line("  service:     {}", report.profile.service_url);
  out_line("  fingerprint: {}", report.fingerprint);
  out_line("  host:        {}", describe(report.profile.host));
  out_line("  provisioner: {}\n", report.profile.default_provisioner.value_or("not chosen"));
  print_next_step(report);
}

void print_signed_in(const enrollment::LoginReport& report) {
  const openssh::Certificate& certificate = report.outcome.certificate;
  out_line("\nsigned in as {}", report.outcome.email);
  out_line("  provisioner: {}", report.outcome.provisioner);
  out_line("  principals:  {}", fmt::join(certificate.principals, ", "));
  out_line("  host:        {}", describe(report.host));
  out_line("  cert:        {}", report.certificate_file);
  if (certificate.validity) {
    out_line("  valid until: {}", local_timestamp(certificate.validity->valid_before));
  }
  out_line("\nNext: run `tavrin up`.");
}

// The parts are independent, so files may be listed as removed even when something else failed.
// The closing "signed out" is printed only when `failures` is empty.
void print_logout(const enrollment::LogoutReport& report) {
  if (report.signed_out) {
    for (const Path& file : report.signed_out->removed) out_line("  removed: {}", file);
    out_line("  ssh-agent: {}", describe(report.signed_out->agent));
  }
  if (report.emptied) out_line("  emptied: {}", *report.emptied);
  for (const Error& failure : report.failures) out_line("  FAILED: {}", failure);
  if (report.failures.empty()) out_line("signed out");
}

void print_removals(std::span<const enrollment::Removal> removals) {
  for (const auto& [name, location, was_present] : removals) {
    // `was_present` has three outcomes: an error, true for something removed, and false for
    // something that was not there. The error must be ruled out before the value is read.
    if (!was_present.has_value()) {
      out_line("  FAILED: {}: {}", name, was_present.error());
    } else {
      out_line("  {}: {}", *was_present ? "removed" : "skipped (not present)", location);
    }
  }
}

}  // namespace tavrin::cli
