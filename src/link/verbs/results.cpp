#include "link/verbs/results.h"

#include <algorithm>
#include <array>

#include "base/overloaded.h"
#include "link/transport/operation.h"

namespace tavrin::link {
namespace {

Json labels_json(const std::vector<proto::Label>& labels) {
  Json object = Json::object();
  for (const proto::Label& label : labels) object[label.key] = label.value;
  return object;
}

Json text_or_null(const std::string& text) { return text.empty() ? Json() : Json(text); }

Json to_json(const proto::ListResult& result) {
  Json containers = Json::array();
  for (const proto::ListContainer& container : result.containers) {
    Json entry{{"id", container.id},
               {"names", container.name},
               {"image", container.image},
               {"state", container_state_word(container.state)},
               {"status", container.status}};
    // The record reads an absent member as no labels.
    if (!container.labels.empty()) entry["labels"] = labels_json(container.labels);
    containers.push_back(std::move(entry));
  }
  return containers;
}

Json to_json(const proto::InspectResult& result) {
  return {{"container_id", result.container_id},
          {"name", result.name},
          {"image", result.image},
          {"state", container_state_word(result.state)},
          {"status", result.status},
          {"labels", labels_json(result.labels)},
          {"workspace_folder", text_or_null(result.workspace_folder)},
          {"created_unix_ms", result.created_unix_ms}};
}

Json to_json(const proto::CatalogResult& result) {
  Json entries = Json::array();
  for (const proto::CatalogEntry& entry : result.entries) {
    entries.push_back({{"path", entry.path},
                       {"name", text_or_null(entry.name)},
                       {"image", text_or_null(entry.image)},
                       {"config_sha256", text_or_null(entry.config_sha256)},
                       {"readable", entry.readable},
                       {"devcontainer_json", text_or_null(entry.devcontainer_json)}});
  }
  return entries;
}

Json to_json(const proto::UpResult& result) {
  return {{"container_id", result.container_id},
          {"container_name", result.container_name},
          {"image", text_or_null(result.image)},
          {"labels", labels_json(result.labels)},
          {"annotations", Json::object()},
          {"workspace_folder", text_or_null(result.workspace_folder)},
          {"filtered_config",
           {{"sha256", result.filtered_config_sha256},
            {"compose_sha256", nullptr},
            {"stripped", result.stripped},
            {"warnings", result.warnings}}},
          {"compose", nullptr}};
}

Json to_json(const proto::LifecycleResult& result) {
  return {
      {"container_id", result.container_id}, {"name", result.name}, {"outcome", result.outcome}};
}

Json to_json(const proto::RenameResult& result) {
  return {{"container_id", result.container_id},
          {"name", result.name},
          {"previous_name", result.previous_name},
          {"outcome", result.outcome}};
}

/// `noun` names the result in the text of a failure to build its value.
template <typename Message>
ResultDecoder decoder(std::string_view noun) {
  return [noun](std::string_view bytes) {
    const auto message = decode_result<Message>(bytes);
    try {
      return to_json(message);
    } catch (const Json::exception& error) {
      throw StubError::transport(fmt::format("encode {} result: {}", noun, error.what()));
    }
  };
}

}  // namespace

ResultDecoder result_decoder_for(const proto::Params& params) {
  return std::visit(
      Overloaded{
          [](const proto::ListParams&) { return decoder<proto::ListResult>("list"); },
          [](const proto::InspectParams&) { return decoder<proto::InspectResult>("inspect"); },
          [](const proto::CatalogParams&) { return decoder<proto::CatalogResult>("catalog"); },
          [](const proto::UpParams&) { return decoder<proto::UpResult>("up"); },
          [](const proto::StartParams&) { return decoder<proto::LifecycleResult>("lifecycle"); },
          [](const proto::StopParams&) { return decoder<proto::LifecycleResult>("lifecycle"); },
          [](const proto::DestroyParams&) { return decoder<proto::LifecycleResult>("lifecycle"); },
          [](const proto::RenameParams&) { return decoder<proto::RenameResult>("rename"); },
          [](const proto::ExecParams&) { return no_result_decoder("exec"); },
          [](const proto::TcpipParams&) { return no_result_decoder("tcpip"); },
          [](const proto::LogsParams&) { return no_result_decoder("logs"); },
          [](const proto::WaitParams&) { return no_result_decoder("wait"); },
          [](const proto::DataAccessParams&) { return no_result_decoder("data-access"); },
          [](std::monostate) { return no_result_decoder(""); },
      },
      params);
}

ResultDecoder no_result_decoder(std::string verb_word) {
  return [verb_word = std::move(verb_word)](std::string_view) -> Json {
    if (verb_word == "exec") {
      throw StubError::protocol(
          "`exec` has no run_verb result decoder (use exec_collect / open_pipe)");
    }
    if (verb_word == "tcpip") {
      throw StubError::protocol("`tcpip` has no run_verb result decoder (use open_tcpip)");
    }
    if (verb_word == "logs") {
      throw StubError::protocol(
          "`logs` has no run_verb result decoder (output rides a bound stream)");
    }
    if (verb_word == "wait") throw StubError::protocol("`wait` has no run_verb result decoder");
    throw StubError::protocol("this verb has no run_verb result decoder");
  };
}

std::string container_state_word(std::int32_t state) {
  constexpr std::array words{"", "created", "running", "paused", "restarting", "exited", "dead"};
  return state >= 0 && state < std::ssize(words) ? words.at(state) : "";
}

LifecycleOutcome parse_lifecycle_outcome(std::string_view word) {
  // In the order of the enumeration, so that a word that is not found is `Unknown`.
  constexpr std::array words{"started", "stopped", "destroyed", "no_change", "error"};
  return static_cast<LifecycleOutcome>(std::ranges::find(words, word) - words.begin());
}

LifecycleSingleWithOutcome lifecycle_single_with_outcome(LifecycleSingle single) {
  return {.container_id = std::move(single.container_id),
          .name = std::move(single.name),
          .outcome = parse_lifecycle_outcome(single.outcome)};
}

}  // namespace tavrin::link
