// Connects to quandel@127.0.0.1 and does one thing over the link. Ctrl-C cancels it (status 130).
//
//   verbs                          creates, stops, lists, starts and destroys a container
//   exec CONTAINER SCRIPT [FILE]   runs a script, with the file as its input
//   tcp CONTAINER PORT FILE        sends the file to that port and prints the answer

#include "async/race.h"
#include "async/runtime.h"
#include "async/terminal.h"
#include "link/transport/connect.h"
#include "link/transport/pipe.h"
#include "link/verbs/dispatch.h"
#include "platform/console.h"
#include "platform/environment.h"

namespace tavrin::link {
namespace {

using Args = std::vector<std::string>;

/// Its progress, one line each, then its outcome.
Task<std::string> run_lifecycle(const LinkHandle& link, const Verb& verb) {
  co_return (co_await await_lifecycle_result(co_await run_verb(link, verb))).outcome;
}

Task<int> run_verbs(const LinkHandle& link) {
  VerbStream up = co_await run_verb(
      link, up_verb_from_request({.labels = {{"k", "v"}}, .workspace_id = "box"}));
  // The host reports progress on an `up`.
  const auto progress = co_await up.next();
  const auto created = co_await await_up_result(std::move(up));
  const ContainerSelector selector{.id = created.container_id};
  const auto stopped = co_await run_lifecycle(link, StopVerb(selector));
  const auto listed = (co_await await_list_result(link, {})).at(0);
  const auto started = co_await run_lifecycle(link, StartVerb(selector));
  DestroyVerb destroy(selector);
  destroy.force = true;
  const auto destroyed = co_await run_lifecycle(link, destroy);
  platform::out_line("{} {} {} {} {} {} {}", std::get<VerbProgress>(*progress).msg.value_or(""),
                     listed.names, listed.state, listed.labels.at("io.vorandel.user.k"), stopped,
                     started, destroyed);
  co_return 0;
}

Task<> feed(async::ByteWriter& input, std::string_view bytes) {
  try {
    co_await input.write(bytes);
    co_await input.shutdown();
  } catch (const IoError&) {
    // A command need not read its input.
  }
}

/// As it comes, since a command's output may be larger than what is worth holding.
Task<> print(async::ByteReader& output, void (*write)(std::string_view)) {
  std::string buffer(64 << 10, '\0');
  while (const std::size_t size = co_await output.read_some(buffer)) write({buffer.data(), size});
}

Task<int> run_pipe(const LinkHandle& link, const Args& args) {
  const std::string input = args.size() > 4 ? platform::read_file(args[4]) : "";
  if (args[1] == "tcp") {
    const ExecPipe pipe = co_await open_tcpip(link, args[2], "localhost", std::stoi(args[3]));
    co_await pipe.input->write(input);
    co_await pipe.input->shutdown();
    platform::write_out(co_await async::read_to_end(*pipe.output));
    co_return co_await pipe.exit->wait();
  }
  const ExecPipe pipe = co_await open_pipe(
      link, exec_verb_from_request({.selector = {.id = args[2]}, .argv = {"sh", "-c", args[3]}}),
      {});
  co_await async::join(feed(*pipe.input, input), print(*pipe.output, platform::write_out),
                       print(*pipe.error, platform::write_err));
  co_return co_await pipe.exit->wait();
}

Task<int> connect_and_run(Args args) {
  const SshTarget target{.host = "127.0.0.1", .user = "quandel"};
  const CarrierConfig config{.extra_options = {{"StrictHostKeyChecking", "no"}}};
  const auto session = co_await connect_link({}, target, config);
  if (args.at(1) == "verbs") co_return co_await run_verbs(*session);
  if (std::ranges::count(session->server_hello.features, "data-access") == 0) {
    co_return co_await run_pipe(*session, args);
  }
  const DataRoute route = co_await request_data_access(*session, args.at(2), args.at(2));
  const auto data = co_await open_data_bridge(route, {}, target, config);
  co_return co_await run_pipe(*data, args);
}

Task<int> run(Args args) {
  async::hear_ctrl_c();
  const auto outcome = co_await async::race(connect_and_run(std::move(args)), async::ctrl_c());
  co_return outcome.index() == 0 ? std::get<0>(outcome) : 130;
}

}  // namespace
}  // namespace tavrin::link

int main(int argc, char** argv) try {
  using namespace tavrin;
  return async::Runtime().run(tavrin::link::run(platform::start_process(argc, argv)));
} catch (const tavrin::Error& error) {
  tavrin::platform::err_line("error: {}", error);
  return 255;
}
