#include "link/verbs/verb.h"

#include <fmt/format.h>

namespace tavrin::link {
namespace {

using Args = std::vector<std::string>;

std::string label_text(const proto::Label& label) {
  return fmt::format("{}={}", label.key, label.value);
}

void add_option(Args& args, std::string_view option, const std::optional<std::string>& value) {
  if (value) args.insert(args.end(), {std::string(option), *value});
}

void add_flag(Args& args, std::string_view flag, bool set) {
  if (set) args.emplace_back(flag);
}

Args host_command(std::string_view verb, const ContainerSelector& selector) {
  Args args{"bouncer", std::string(verb)};
  std::ranges::move(selector_args(selector), std::back_inserter(args));
  return args;
}

}  // namespace

Args selector_args(const ContainerSelector& selector) {
  Args args;
  add_option(args, "--id", selector.id);
  add_option(args, "--repo", selector.repo);
  add_option(args, "--project", selector.project);
  for (const std::string& state : selector.states) args.insert(args.end(), {"--state", state});
  for (const auto& label : selector.labels) args.insert(args.end(), {"--label", label_text(label)});
  return args;
}

Args ListVerb::command_args() const {
  Args args = host_command(name(), selector);
  add_flag(args, "--all-labels", all_labels);
  return args;
}

std::optional<proto::Params> ListVerb::link_params() const { return proto::ListParams{}; }

Args StartVerb::command_args() const {
  Args args = host_command(name(), selector);
  add_flag(args, "--all", all);
  return args;
}

std::optional<proto::Params> StartVerb::link_params() const {
  return proto::StartParams{.container_id = selector.id.value_or("")};
}

Args StopVerb::command_args() const {
  Args args = host_command(name(), selector);
  if (timeout) args.insert(args.end(), {"--timeout", std::to_string(*timeout)});
  add_flag(args, "--all", all);
  return args;
}

std::optional<proto::Params> StopVerb::link_params() const {
  return proto::StopParams{.container_id = selector.id.value_or(""),
                           .grace_seconds = timeout.value_or(0)};
}

Args DestroyVerb::command_args() const {
  Args args = host_command(name(), selector);
  add_flag(args, "--all", all);
  return args;
}

std::optional<proto::Params> DestroyVerb::link_params() const {
  return proto::DestroyParams{.container_id = selector.id.value_or(""), .force = force};
}

Args ExecVerb::command_args() const {
  Args args = host_command(name(), selector);
  add_option(args, "--user", user);
  if (!argv.empty()) {
    args.emplace_back("--");
    args.insert(args.end(), argv.begin(), argv.end());
  }
  return args;
}

std::optional<proto::Params> ExecVerb::link_params() const {
  return proto::ExecParams{.container_id = selector.id.value_or(""),
                           .argv = argv,
                           .user = user.value_or(""),
                           .alloc_pty = pty};
}

Args UpVerb::command_args() const {
  Args args{"bouncer", std::string(name())};
  add_option(args, "--repo", request.repo);
  add_option(args, "--config", request.config);
  for (const auto& label : request.labels) args.insert(args.end(), {"--label", label_text(label)});
  add_option(args, "--name", request.name);
  add_flag(args, "--ephemeral", request.ephemeral);
  add_flag(args, "--install-packages", request.curated_prepop);
  return args;
}

std::optional<proto::Params> UpVerb::link_params() const {
  std::optional<proto::Secret> token;
  if (request.token) token = proto::Secret{request.token->clone()};
  return proto::UpParams{.source = request.source.value_or(""),
                         .workspace_id = request.workspace_id.value_or(""),
                         .labels = request.labels,
                         .token = std::move(token),
                         .install_packages = request.install_packages,
                         .allow_compose = request.allow_compose,
                         .curated_prepop = request.curated_prepop,
                         .plant_repo = request.plant_repo.value_or(""),
                         .config_path = request.config_path.value_or(""),
                         .ephemeral = request.ephemeral};
}

UpVerb up_verb_from_request(UpRequest request) {
  UpVerb verb;
  verb.request = std::move(request);
  return verb;
}

}  // namespace tavrin::link
