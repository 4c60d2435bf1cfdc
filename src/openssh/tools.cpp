#include "openssh/tools.h"

#include <array>

#include "async/child.h"
#include "async/race.h"
#include "base/text.h"
#include "platform/files.h"

namespace tavrin::openssh {
namespace {

/// The most telling first.
constexpr std::array permission_complaints{"too open", "bad permissions",
                                           "unprotected private key"};

Task<async::ProcessOutput> run_keygen(std::vector<std::string> args, std::string_view if_absent) {
  std::optional<async::ProcessOutput> run;
  try {
    run = co_await async::with_timeout(
        keygen_time_limit, async::run_process({.program = "ssh-keygen", .args = std::move(args)}));
  } catch (const IoError& error) {
    throw Error(fmt::format("{}: {}", if_absent, error));
  }
  if (!run) throw Error(fmt::format("ssh-keygen did not end within {} s", keygen_time_limit / 1s));
  co_return std::move(*run);
}

std::string complaint_of(const async::ProcessOutput& run) {
  return flatten_to_one_line(trim(decode_lossy(run.error)));
}

void prepare_key_paths(const Path& private_key, const Path& public_key) {
  if (platform::file_exists(private_key)) {
    throw Error(fmt::format("private key path already exists: {}", private_key));
  }
  if (platform::file_exists(public_key)) {
    throw Error(fmt::format("public key path already exists: {}", public_key));
  }
  try {
    platform::create_directories(private_key.parent_path());
  } catch (const IoError& error) {
    throw Error(fmt::format("creating directory {}: {}", private_key.parent_path(), error));
  }
}

PublicKey read_generated_key(const Path& file) {
  std::string text;
  try {
    text = platform::read_text_file(file);
  } catch (const IoError& error) {
    throw Error(fmt::format("reading public key file {}: {}", file, error));
  }
  const auto words = split_words(text);
  if (words.empty()) throw Error("public key file is empty");
  if (words[0] != ed25519_key_type) {
    throw Error(fmt::format("expected ssh-ed25519 public key, got {}", words[0]));
  }
  if (words.size() == 1) throw Error("public key file has no key blob after algorithm prefix");
  return parse_public_key(text);
}

std::optional<std::string> permission_complaint(std::string_view message) {
  for (const char* const phrase : permission_complaints) {
    for (const std::string_view line : split_lines(message)) {
      if (!to_ascii_lower(line).contains(phrase)) continue;
      const bool is_banner = line.starts_with('@');
      return is_banner ? "OpenSSH refused the key's permissions" : flatten_to_one_line(trim(line));
    }
  }
  return std::nullopt;
}

}  // namespace

Task<PublicKey> generate_ssh_keypair(Path private_key, std::string comment) {
  const Path public_key = private_key.with_suffix(".pub");
  prepare_key_paths(private_key, public_key);
  const auto run = co_await run_keygen(
      {"-t", "ed25519", "-N", "", "-C", comment, "-f", private_key.string(), "-q"},
      "ssh-keygen invocation failed (is OpenSSH installed?)");
  if (!run.status.success()) {
    throw Error(fmt::format("ssh-keygen exited with status {}: {}", run.status.describe(),
                            complaint_of(run)));
  }
  co_return read_generated_key(public_key);
}

Task<std::optional<std::string>> find_permission_refusal(Path private_key) {
  const auto run =
      co_await run_keygen({"-y", "-P", "", "-f", private_key.string()}, "could not run ssh-keygen");
  if (run.status.success()) co_return std::nullopt;
  if (auto complaint = permission_complaint(decode_lossy(run.error))) co_return complaint;
  throw Error(fmt::format("ssh-keygen could not read the key: {}", complaint_of(run)));
}

Task<std::optional<int>> delete_from_agent(Path private_key) {
  try {
    const auto run = co_await async::with_timeout(
        agent_time_limit,
        async::run_process({.program = "ssh-add", .args = {"-d", private_key.string()}}));
    co_return run ? run->status.code : std::nullopt;
  } catch (const IoError&) {
    co_return std::nullopt;
  }
}

}  // namespace tavrin::openssh
