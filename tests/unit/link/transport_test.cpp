#include "async/race.h"
#include "link/rig.h"
#include "link/transport/pipe.h"
#include "link/transport/renewal.h"
#include "link/transport/ssh_command.h"
#include "link/verbs/dispatch.h"
#include "openssh/host_block.h"

namespace tavrin::link {
namespace {

using test::error_of;
using test::settle;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr std::string_view lost =
    "transport_lost: link transport closed before the operation terminated";

ASYNC_TEST(Link, ASilentHostGetsOnePingAndThenEverythingFails) {
  Rig rig(200ms);
  const Instant start = async::now();
  ExecPipe pipe = co_await open_pipe(*rig.link, ExecVerb{}, {});
  co_await rig.next();
  EXPECT_TRUE(holds<proto::Ping>(co_await rig.next(1s)));
  EXPECT_EQ(async::now() - start, 600ms);

  co_await rig.send({proto::Ping{7}});  // Any frame starts the count again.
  EXPECT_EQ(std::get<proto::Pong>((co_await rig.next())->msg).nonce, 7U);
  EXPECT_THAT(co_await error_of(await_list_result(*rig.link, {})), HasSubstr(lost));
  EXPECT_EQ(async::now() - start, 1400ms);
  EXPECT_THAT(co_await error_of(exec_collect(std::move(pipe))), HasSubstr(lost));
  EXPECT_EQ(co_await error_of(await_list_result(*rig.link, {})),
            "status transport_lost: control task gone");
  EXPECT_TRUE(rig.cable.down->is_closed());
}

ASYNC_TEST(Link, AFloodOfProgressHoldsNothingUpAndAResultNeedsAnOutcome) {
  Rig rig;
  OperationHandle operation = co_await rig.link->run_operation(proto::UpParams{});
  co_await rig.next();
  for (int i = 0; i < 100; ++i) co_await rig.send({proto::OperationProgress{.operation_id = 1}});
  co_await rig.send({proto::OperationResult{.operation_id = 1}});
  EXPECT_EQ((co_await operation.wait_terminal()).error().wire_code, "empty_outcome");
  int kept = 0;
  while (co_await operation.next_progress()) ++kept;
  EXPECT_EQ(kept, 64);
}

ASYNC_TEST(Link, EndsWithItsHandleAfterWritingWhatWasQueued) {
  Rig rig;
  const ExecPipe pipe = co_await open_pipe(*rig.link, ExecVerb{}, {});
  pipe.control->signal(2);
  rig.link.reset();
  EXPECT_TRUE(holds<proto::OperationStart>(co_await rig.next()));
  EXPECT_TRUE(holds<proto::Signal>(co_await rig.next()));
  EXPECT_THAT(co_await error_of(pipe.exit->wait()), HasSubstr(lost));
}

ASYNC_TEST(ExecPipe, TheStatusWaitsForTheOutputAndDoesNotVouchForAShortOne) {
  constexpr int highest = std::numeric_limits<int>::max();
  const std::pair<proto::ExecResult, int> cases[] = {
      {{3, 0}, 3}, {{3, 9}, 137}, {{0, -1}, 128}, {{0, highest}, highest}};
  for (const auto& [result, status] : cases) {
    Rig rig;
    ExecPipe pipe = co_await open_pipe(*rig.link, ExecVerb{}, {});
    co_await rig.end_command(result);
    pipe.error.reset();
    EXPECT_FALSE(co_await async::with_timeout(1s, pipe.exit->wait()));
    co_await rig.streams[3]->shutdown();
    co_await async::read_to_end(*pipe.output);
    EXPECT_EQ(co_await pipe.exit->wait(), status);
  }

  Rig rig;
  ExecPipe pipe = co_await open_pipe(*rig.link, ExecVerb{}, {});
  co_await rig.end_command({});
  rig.host->abort();
  EXPECT_THAT(co_await error_of(exec_collect(std::move(pipe))), HasSubstr(lost));
}

ASYNC_TEST(ExecPipe, TakesOnlyAnExecAndItsTerminalSizeOnlyWithATerminal) {
  Rig rig;
  EXPECT_EQ(co_await error_of(open_pipe(*rig.link, ListVerb{}, {})),
            "protocol error: exec pipe on a non-exec verb");
  EXPECT_FALSE(co_await rig.next());

  for (const bool pty : {true, false}) {
    ExecVerb verb;
    verb.argv = {"sh"};
    const ExecPipe pipe = co_await open_pipe(
        *rig.link, verb, {.env = {{"A", "1"}}, .pty = pty, .size = TerminalSize{80, 24}});
    const auto message = co_await rig.next();
    const auto& params =
        std::get<proto::ExecParams>(std::get<proto::OperationStart>(message->msg).params);
    EXPECT_EQ(params.alloc_pty, pty);
    EXPECT_EQ(params.pty_cols, pty ? 80U : 0U);
    EXPECT_EQ(params.env.at(0).value, "1");
    EXPECT_LT(params.stdio_stream, params.stderr_stream);
  }
}

ASYNC_TEST(TcpPipe, IsCancelledByItsWriterUnlessThatHalfClosed) {
  for (const bool half_closed : {false, true}) {
    Rig rig;
    ExecPipe pipe = co_await open_tcpip(*rig.link, "box", "localhost", 80);
    co_await rig.next();
    if (half_closed) co_await pipe.input->shutdown();
    pipe.input.reset();
    EXPECT_EQ(holds<proto::OperationCancel>(co_await rig.next()), !half_closed);
    pipe.output.reset();
    EXPECT_EQ(holds<proto::OperationCancel>(co_await rig.next()), half_closed);
  }
}

Task<MintedBearer> mint(std::vector<Duration>& finished, Instant start) {
  co_await async::sleep(1s);
  finished.push_back(async::now() - start);
  if (finished.size() == 1) throw Error("offline");
  co_return MintedBearer{Secret("fresh"), 100s};
}

ASYNC_TEST(Renewal, RenewsEarlyRetriesAndLetsAMintUnderWayFinish) {
  Rig rig;
  std::vector<Duration> mints;
  const Instant start = async::now();
  async::TaskHandle renewal =
      spawn_token_refresh(*rig.link, [&] { return mint(mints, start); }, 1h);
  const auto message = co_await rig.next(2h);
  const auto& update = std::get<proto::UpdateAccessToken>(message->msg);
  EXPECT_EQ(update.access_token->value.expose(), "fresh");

  co_await async::sleep(5500ms);
  renewal.cancel();
  EXPECT_FALSE(co_await rig.next(1h));
  EXPECT_THAT(mints, ElementsAre(3481s, 3512s, 3518s));
}

TEST(SshCommand, ADataBridgeTrustsOnlyItsRouteAndRefusesAnOptionForAHost) {
  const test::TempDir dir;
  const auto command_for = [&](std::string endpoint) {
    return data_bridge_carrier_command(
        data_route_from_access({.mode = "gateway_bridge",
                                .route_id = "it's 1",
                                .gateway_endpoint = std::move(endpoint),
                                .gateway_host_key = " ssh-ed25519 AAAA\n"}),
        {.user = "quandel", .port = 7}, {.cache_dir = dir.path()});
  };
  for (const auto* endpoint : {"", ":22", "-oProxyCommand=calc", "gw x", "a@gw"}) {
    EXPECT_EQ(error_of([&] { return command_for(endpoint); }),
              "transport: data_access: invalid gateway endpoint " + debug_quote(endpoint));
  }
  EXPECT_TRUE(platform::list_directory(dir.path()).empty());

  const CarrierCommand carrier = command_for("gw:2222");
  const auto& args = carrier.command.args;
  EXPECT_EQ(platform::read_file(carrier.known_hosts->path()), "[gw]:2222 ssh-ed25519 AAAA\n");
  EXPECT_THAT(std::vector(args.end() - 4, args.end()),
              ElementsAre("-p", "2222", "gw", R"(bouncer data-bridge --route 'it'\''s 1')"));
}

TEST(SshCommand, NothingCanLeaveItsPlaceInAHopsProxyCommand) {
  const auto command_for = [](std::string user, std::string endpoint, std::string route) {
    return link_carrier_command(
        {.host = "target", .user = user, .identity_file = "O'Neil 50%x"},
        {.gateway_hop = GatewayHop{.gateway_endpoint = endpoint, .route_id = route}});
  };
  EXPECT_THAT(error_of([&] { return command_for("a;b", "gw", "r"); }), HasSubstr("invalid user"));
  EXPECT_THAT(error_of([&] { return command_for("u", "-gw", "r"); }), HasSubstr("invalid gateway"));
  EXPECT_THAT(error_of([&] { return command_for("u", "gw", "%h"); }), HasSubstr("invalid route"));
  // Windows OpenSSH runs the line without a shell.
  const bool has_shell = openssh::native_path_style == openssh::PathStyle::Posix;
  const std::string identity = has_shell ? R"('O'\''Neil 50%%x')" : R"("O'Neil 50%%x")";
  EXPECT_THAT(command_for("u", "gw", "r").command.args,
              testing::Contains(HasSubstr(" -i " + identity + " -l u ")));
}

}  // namespace
}  // namespace tavrin::link
