#pragma once

// What all bouncer processes of one host share: the files of the folder that BOUNCER_DIR names.
// tests/harness/bouncer.py describes them.

#include <filesystem>
#include <string>

#include <google/protobuf/message.h>
#include <nlohmann/json.hpp>

namespace host {

using Json = nlohmann::json;

std::filesystem::path state_dir();

/// Read afresh each time, so that a test can change it while links are open.
Json scenario();

void record(const std::string& event, Json fields = Json::object());

Json to_json(const google::protobuf::Message& message);
void merge_json(const Json& json, google::protobuf::Message& message);

/// An operation's or a hello's failure, as the client is to see it.
struct Refusal {
  std::string code;
  std::string message;
};

/// Acts out what the scenario asks of a step (a verb, "hello" or "data_hello") and returns the rest
/// of its entry. May throw a `Refusal`, wait, or end the process.
Json act_out_fault(const std::string& step);

/// Ends this process at once, as a crash would.
[[noreturn]] void die(const std::string& reason);

}  // namespace host
