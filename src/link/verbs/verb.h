#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/proto/messages.h"

// The remote operations, as values. Each has a form for the link and one as the command line of
// the host's own program; only the first travels.
namespace tavrin::link {

/// Which containers a host command addresses. Of it, only `id` reaches the link.
struct ContainerSelector {
  std::vector<std::string> states;
  std::vector<proto::Label> labels;
  std::optional<std::string> id;
  std::optional<std::string> repo;
  std::optional<std::string> project;
};

/// Each value is an argument of its own, unquoted.
std::vector<std::string> selector_args(const ContainerSelector& selector);

class Verb {
 public:
  virtual ~Verb() = default;

  virtual std::string_view name() const = 0;
  /// Whether it wants a terminal; none for a verb that has no say.
  virtual std::optional<bool> pty_flag() const { return std::nullopt; }
  /// "bouncer", the name, then the arguments.
  virtual std::vector<std::string> command_args() const = 0;
  /// None for a verb that exists only as a host command.
  virtual std::optional<proto::Params> link_params() const = 0;
};

struct ListVerb final : Verb {
  std::string_view name() const override { return "list"; }
  std::vector<std::string> command_args() const override;
  /// Lists every container, whatever the selector.
  std::optional<proto::Params> link_params() const override;

  ContainerSelector selector;
  bool all_labels = false;
};

struct StartVerb final : Verb {
  explicit StartVerb(ContainerSelector selector) : selector(std::move(selector)) {}
  std::string_view name() const override { return "start"; }
  std::vector<std::string> command_args() const override;
  std::optional<proto::Params> link_params() const override;

  ContainerSelector selector;
  bool all = false;
};

struct StopVerb final : Verb {
  explicit StopVerb(ContainerSelector selector) : selector(std::move(selector)) {}
  std::string_view name() const override { return "stop"; }
  std::vector<std::string> command_args() const override;
  std::optional<proto::Params> link_params() const override;

  ContainerSelector selector;
  /// Seconds. The link carries none as 0.
  std::optional<std::uint32_t> timeout;
  bool all = false;
};

struct DestroyVerb final : Verb {
  explicit DestroyVerb(ContainerSelector selector) : selector(std::move(selector)) {}
  std::string_view name() const override { return "destroy"; }
  /// The host command has no word for `force`.
  std::vector<std::string> command_args() const override;
  std::optional<proto::Params> link_params() const override;

  ContainerSelector selector;
  bool all = false;
  bool force = false;
};

struct ExecVerb final : Verb {
  std::string_view name() const override { return "exec"; }
  std::optional<bool> pty_flag() const override { return pty; }
  std::vector<std::string> command_args() const override;
  /// Without streams, environment or terminal size: the pipe that opens it adds them.
  std::optional<proto::Params> link_params() const override;

  ContainerSelector selector;
  std::vector<std::string> argv;
  /// None for the container's default user.
  std::optional<std::string> user;
  bool pty = false;
};

/// What `up` is asked to do. `repo`, `config` and `name` belong to the host command only;
/// `source`, `workspace_id`, `plant_repo`, `config_path`, `token`, `install_packages` and
/// `allow_compose` to the link only.
struct UpRequest {
  std::vector<proto::Label> labels;
  std::vector<std::string> install_packages;
  std::optional<std::string> repo, config, name, source, workspace_id, plant_repo, config_path;
  std::optional<Secret> token;
  bool ephemeral = false;
  /// "--install-packages" on the host's command line.
  bool curated_prepop = false;
  bool allow_compose = false;
};

struct UpVerb final : Verb {
  std::string_view name() const override { return "up"; }
  std::vector<std::string> command_args() const override;
  std::optional<proto::Params> link_params() const override;

  UpRequest request;
};

UpVerb up_verb_from_request(UpRequest request);

}  // namespace tavrin::link
