#include "state.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <google/protobuf/util/json_util.h>

#include "system.h"

namespace host {

namespace json_util = google::protobuf::util;

std::filesystem::path state_dir() { return std::getenv("BOUNCER_DIR"); }

Json scenario() { return Json::parse(std::ifstream(state_dir() / "scenario.json")); }

void record(const std::string& event, Json fields) {
  static const Fd file(open((state_dir() / "record.jsonl").c_str(),
                            O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  fields.update({{"event", event}, {"pid", getpid()}});
  write_all(file.get(), fields.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n');
}

Json to_json(const google::protobuf::Message& message) {
  json_util::JsonPrintOptions options;
  options.preserve_proto_field_names = true;
  std::string text;
  if (!json_util::MessageToJsonString(message, &text, options).ok()) die("unprintable message");
  return Json::parse(text);
}

void merge_json(const Json& json, google::protobuf::Message& message) {
  Json merged = to_json(message);
  merged.merge_patch(json);
  if (!json_util::JsonStringToMessage(merged.dump(), &message).ok()) die("bad " + json.dump());
}

Json act_out_fault(const std::string& step) {
  const auto current = [&] { return scenario()["faults"].value(step, Json::object()); };
  while (current().value("hold", false)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Json fault = current();
  if (fault.value("die", false)) die("told to at " + step);
  if (fault.contains("refuse")) throw Refusal{fault["refuse"], fault.value("message", "refused")};
  return fault;
}

void die(const std::string& reason) {
  record("end", {{"reason", reason}});
  std::_Exit(1);
}

}  // namespace host
