/*
 * Checks the client side of a remote session while the test itself answers as the host. Most tests
 * join a client call with a coroutine that takes the next operation, inspects its parameters and
 * sends a reply; neither side could finish alone. The cases cover error wording, container names,
 * probes, package installation, the choice between the plain link and a gateway, and the adoption
 * or creation of a container. Operations are taken in the order the client starts them, so a reply
 * written for the wrong step fails the test.
 */
#include <ranges>

#include "async/race.h"
#include "base/text.h"
#include "link/proto/codec.h"
#include "link/rig.h"
#include "sandbox/container/lifecycle.h"
#include "sandbox/remote/probes.h"

namespace tavrin::sandbox {
namespace {

using link::Rig;
using link::StubError;
using test::error_of;
using testing::ElementsAre;
using testing::HasSubstr;
using enum RemoteErrorKind;

/// A session on a link whose host advertised `features`; the test plays the host.
struct Host {
  explicit Host(std::vector<std::string> features)
      : rig(link::proto::ServerHello{.features = std::move(features)}),
        session(SeatedLink{.link = rig.session}, CarrierContext{}) {}

  /// The next operation that the client starts.
  Task<link::proto::OperationStart> started() {
    auto message = co_await rig.next(1h);
    if (!message) throw Error("the client started nothing");
    // Any other kind of message makes this throw, so a client that talks out of turn fails the
    // test.
    co_return std::move(std::get<link::proto::OperationStart>(message->msg));
  }

  Task<> finish(std::uint64_t operation, std::string result) {
    co_await rig.send({link::proto::OperationResult{operation, link::proto::Bytes{result}}});
  }

  /// Runs the next command: it prints `output` and `errors`, and exits with `code`.
  Task<link::proto::ExecParams> run(std::string output, std::int32_t code = 0,
                                    std::string errors = {}) {
    const auto start = co_await started();
    auto params = std::get<link::proto::ExecParams>(start.params);
    // Both streams have to be accepted before the loop below can write to them.
    co_await rig.accept_up_to(params.stderr_stream);
    const std::pair<std::uint32_t, std::string> outputs[] = {{params.stdio_stream, output},
                                                             {params.stderr_stream, errors}};
    for (const auto& [stream, text] : outputs) {
      co_await rig.streams[stream]->write(text);
      // Closing each stream tells the client that its output is complete; the exit status follows
      // only afterwards.
      co_await rig.streams[stream]->shutdown();
    }
    co_await finish(start.operation_id, link::proto::encode(link::proto::ExecResult{code, 0}));
    co_return params;
  }

  // The session is built from the rig's own session, so the rig has to be declared first. Members
  // are destroyed in reverse order, which also lets the session go before the link it uses.
  Rig rig;
  RemoteSession session;
};

// A word is matched byte for byte: another case, a leading space or a trailing newline leaves it
// an ordinary stub error with the word shown as it came. Words from the bouncer and from a link
// status are both recognised.
TEST(RemoteErrors, LiftOnlyTheExactWordsThatAUserCanActOn) {
  const auto status = [](std::string word) {
    return StubError::status({link::proto::StatusCode::Internal, std::move(word), "m"});
  };
  const std::tuple<StubError, RemoteErrorKind, std::string> cases[] = {
      {StubError::bouncer_status("not_ready", "m"), Transitioning,
       "the workspace is still changing state: m. Try again in a few seconds."},
      {status("verb_disabled"), VerbDisabled, "this operation is not available on this workspace"},
      {status("principal_denied"), PrincipalDenied, "this host refused the principal: m."},
      {StubError::bouncer_status("auth_required", "m"), Unauthenticated,
       "authentication was rejected: m. A gateway session"},
      {StubError::bouncer_status("feature_disabled", ""), FeatureDisabled,
       "a required capability is disabled on this bouncer: "},
      {StubError::bouncer_status("Not_ready", "m"), Stub, "bouncer reported error: Not_ready: m"},
      {status("verb_disabled\n"), Stub, "status verb_disabled\n: m"},
      {status(" auth_required"), Stub, "status  auth_required: m"},
      {status("internal"), Stub, "status internal: m"},
      {StubError::transport("no route"), Stub, "transport: no route"},
  };
  for (const auto& [stub, kind, text] : cases) {
    const RemoteError error = remote_error_from_stub(stub);
    EXPECT_EQ(error.kind(), kind) << stub.message();
    // Only the beginning is compared, because some messages go on with advice.
    EXPECT_THAT(error.message(), testing::StartsWith(text));
    EXPECT_EQ(error.cause(), nullptr);
  }

  // An I/O failure keeps the original error as its cause, unlike the cases above.
  const auto lost = remote_error_from_stub(StubError::io(IoError(IoErrorKind::BrokenPipe, "gone")));
  EXPECT_EQ(lost.message(), "io: gone");
  EXPECT_EQ(lost.cause()->message(), "gone");

  const std::string unknown =
      remote_error_from_stub(StubError::host_key_mismatch("h", {})).message();
  EXPECT_THAT(unknown, testing::StartsWith("ssh refused h's host key. Likely causes"));
  EXPECT_THAT(unknown, HasSubstr("lacks h in its principals"));
  EXPECT_THAT(unknown, testing::EndsWith("reissued with h in its principals."));
  // Without a fingerprint the part in parentheses is left out altogether.
  EXPECT_THAT(remote_error_from_stub(StubError::host_key_mismatch("h", "SHA256:x")).message(),
              testing::StartsWith("ssh refused h's host key (observed SHA256:x). Likely"));
}

TEST(ContainerNames, AreASlugOfTheSourceAndTheSuffixInFortyCharacters) {
  const std::string fifty(50, 'a');
  // The suffix takes eight characters and its hyphen one, which leaves 31 for the slug. In the
  // last case the cut falls right after the hyphen, which is then trimmed, so 30 letters remain.
  // Bytes outside ASCII act as separators, and an empty slug becomes ws. One literal is split
  // before B because the hexadecimal escape would otherwise swallow that letter.
  const std::pair<std::string, std::string> cases[] = {
      {"My Project!", "my-project-abc12345"},
      {"catalog:ubuntu-vorandel", "catalog-ubuntu-vorandel-abc12345"},
      {"", "ws-abc12345"},
      {" -!- ", "ws-abc12345"},
      {"\xc3\xa9t\xc3\xa9", "t-abc12345"},
      {"\xc3\x80"
       "B",
       "b-abc12345"},
      {"a__--b", "a-b-abc12345"},
      {fifty, std::string(31, 'a') + "-abc12345"},
      {std::string(30, 'a') + " b", std::string(30, 'a') + "-abc12345"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(container_name_for(name, "abc12345"), expected) << name;
  }
}

ASYNC_TEST(Probes, ReadWhatTheContainerPrintsAndNotItsStatus) {
  Host host({"exec"});
  const auto login_user = [&](std::string printed) -> Task<std::string> {
    // The command exits with 1, yet the printed answer counts.
    auto [user, params] =
        co_await async::join(container_login_user(host.session, "c1"), host.run(printed, 1));
    // No user is named, so the container's own default decides who answers.
    EXPECT_EQ(params.user, "");
    co_return user.name + "|" + user.home;
  };
  // The name ends at the first tab and the rest is the home, even with another tab in it. Both are
  // trimmed, and a missing home becomes /home/ and the name. A missing name is an error, since
  // nothing can stand in for it.
  EXPECT_EQ(co_await login_user("alice\t/home/alice\n"), "alice|/home/alice");
  EXPECT_EQ(co_await login_user("alice\n"), "alice|/home/alice");
  EXPECT_EQ(co_await login_user(" root \t /root \r\n"), "root|/root");
  EXPECT_EQ(co_await login_user("a\tb\tc"), "a|b\tc");
  EXPECT_EQ(co_await error_of(
                async::join(container_login_user(host.session, "c1"), host.run("\t/home/x\n"))),
            "transport: could not determine the container's login user (`id -un` returned "
            "nothing)");

  const std::pair<std::string, PackageManager> answers[] = {
      {"apt\n", PackageManager::Apt}, {" dnf ", PackageManager::Dnf}, {"yum", PackageManager::Yum}};
  for (const auto& [printed, manager] : answers) {
    auto [found, params] =
        co_await async::join(detect_package_manager(host.session, "c1"), host.run(printed, 1));
    EXPECT_EQ(found, manager);
    EXPECT_EQ(params.user, "root");
  }
  // The whole trimmed output has to be one known word in lower case, so two managers on two lines
  // are refused too.
  for (const std::string printed : {"APT", "none", "", "apt\nyum"}) {
    EXPECT_EQ(co_await error_of(
                  async::join(detect_package_manager(host.session, "c1"), host.run(printed))),
              "transport: no supported package manager (apt-get/dnf/yum) in the container");
  }

  for (const int code : {0, 1, 127}) {
    auto [exists, params] = co_await async::join(path_exists(host.session, "c1", "/a b;$x"),
                                                 host.run("", code, "ignored"));
    // Only 0 means that the path exists. Even 127, with which a shell reports a missing command,
    // is answered with false and not with an error.
    EXPECT_EQ(exists, code == 0);
    // The path travels as one argument and no shell reads it, so the space, semicolon and dollar
    // sign need no quoting.
    EXPECT_THAT(params.argv, ElementsAre("test", "-e", "/a b;$x"));
  }
}

ASYNC_TEST(InstallPackages, RelaysEveryLineAndThenJudgesTheStatus) {
  Host host({"exec"});
  std::vector<std::string> lines;
  const Progress progress = [&](const std::string& line) { lines.push_back(line); };

  // Nobody plays the host here, so the refusal has to come before any command is started. The
  // timeout keeps a mistaken request from hanging the test. One bad name refuses the whole list,
  // and the message escapes the control character.
  EXPECT_EQ(co_await error_of(
                async::with_timeout(1s, install_packages(host.session, "c1", PackageManager::Apt,
                                                         {"samba", "x;\x1b rm"}, progress))),
            R"(transport: refusing to install unsafe package name: "x;\u{1b} rm")");
  EXPECT_FALSE(co_await host.rig.next());

  // The output ends without a newline and in a byte that is not UTF-8: the last line is still
  // relayed, with a replacement character. The nonzero status becomes an error only after the
  // lines have been passed on.
  auto [installed, params] =
      co_await async::join(error_of(install_packages(host.session, "c1", PackageManager::Yum,
                                                     {"libstdc++6", "a.b-c", ""}, progress)),
                           host.run("one\r\ntwo\ncaf\xe9", 100, "three\n"));
  EXPECT_EQ(installed, "remote command failed with exit code 100");
  EXPECT_THAT(params.argv, ElementsAre("sh", "-c", "yum install -y libstdc++6 a.b-c "));
  EXPECT_EQ(params.user, "root");
  // Output and errors arrive on separate streams, so their lines may mix in any order.
  EXPECT_THAT(lines, testing::UnorderedElementsAre("one", "two", "caf\xef\xbf\xbd", "three"));
}

ASYNC_TEST(RemoteSession, AsksAGatewayForTheContainerByItsManagedName) {
  Host host({"exec", "data-access"});
  // The name is trimmed to box. The blank name that follows does not overwrite it, and C1 is a
  // different container because ids are compared with their case.
  host.session.remember_managed_name("c1", "  box \n");
  host.session.remember_managed_name("c1", "   ");
  host.session.remember_managed_name("C1", "other");

  const auto refused = [&](link::proto::Status status) -> Task<> {
    const auto start = co_await host.started();
    const auto& asked = std::get<link::proto::DataAccessParams>(start.params);
    EXPECT_EQ(asked.workspace_id, "box");
    EXPECT_EQ(asked.container_id, "c1");
    EXPECT_EQ(asked.data_kind, "ssh");
    EXPECT_EQ(asked.requested_route, "gateway_bridge");
    link::proto::OperationResult result{.operation_id = start.operation_id};
    // The outcome is a variant, and the index 2 selects its status alternative.
    result.outcome.emplace<2>(std::move(status));
    co_await host.rig.send({std::move(result)});
  };
  /// Without a mode, the grant is empty.
  const auto granted = [&](std::string mode) -> Task<> {
    const auto start = co_await host.started();
    const link::proto::DataAccessResult result{{{.mode = mode}}};
    // An empty reply decodes to a result without any access, which the client reports as a
    // protocol error.
    co_await host.finish(start.operation_id, mode.empty() ? "" : link::proto::encode(result));
  };

  try {
    // On a gateway even a command begins with a request for data access. The error is caught by
    // hand because its kind is checked and not its text.
    co_await async::join(host.session.exec_pipe(as_root("c1", {"true"})),
                         refused({.wire_code = "feature_disabled", .message = "no data plane"}));
    ADD_FAILURE();
  } catch (const RemoteError& error) {
    EXPECT_EQ(error.kind(), FeatureDisabled);
  }
  // A failure caches nothing, so each open asks again.
  EXPECT_EQ(co_await error_of(async::join(host.session.open_container_tcp("c1", "127.0.0.1", 445),
                                          granted("Gateway_Bridge"))),
            R"(transport: data_access: unknown route mode "Gateway_Bridge")");
  // An empty grant, an unknown route and a known route that cannot carry the session fail with
  // three different messages. The route name is matched with its case.
  EXPECT_EQ(co_await error_of(async::join(host.session.open_data_session("c1"), granted(""))),
            "protocol error: data_access: server returned no access");
  EXPECT_EQ(co_await error_of(async::join(host.session.open_data_session("c1"),
                                          granted("transparent_ssh_tunnel"))),
            "protocol error: data_bridge_carrier_command requires a gateway_bridge descriptor");
}

ASYNC_TEST(RemoteSession, OpensOneDataSessionForAllWhoAskMeanwhile) {
  Host host({"exec", "data-access"});
  const auto asking = [&] { return error_of(host.session.open_data_session("c1")); };
  const auto refused = [&]() -> Task<std::string> {
    const auto start = co_await host.started();
    // None of the others asks the host again, nor does the one that gave up.
    EXPECT_FALSE(co_await host.rig.next(1s));
    link::proto::OperationResult result{.operation_id = start.operation_id};
    result.outcome.emplace<2>(link::proto::Status{.wire_code = "not_ready", .message = "later"});
    co_await host.rig.send({std::move(result)});
    co_return "";
  };
  const auto gives_up = [&]() -> Task<std::string> {
    // A timeout yields no value, which is turned into a text that can be told from a host error.
    co_return (co_await async::with_timeout(1ms, asking())).value_or("gave up");
  };

  // The first caller starts the request and the others wait for the same one. Cancelling one of
  // them must neither end the request nor rob the rest of its result.
  const auto [first, cancelled, second, third, host_side] =
      co_await async::join(asking(), gives_up(), asking(), asking(), refused());
  EXPECT_EQ(cancelled, "gave up");
  for (const std::string& error : {first, second, third}) {
    EXPECT_EQ(error, "the workspace is still changing state: later. Try again in a few seconds.");
  }
  // The failure was not kept: the next one asks again.
  EXPECT_EQ(co_await error_of(async::join(host.session.open_data_session("c1"),
                                          [&]() -> Task<> {
                                            const auto start = co_await host.started();
                                            co_await host.finish(start.operation_id, "");
                                          }())),
            "protocol error: data_access: server returned no access");
}

ASYNC_TEST(RemoteSession, RunsCommandsOnItsOwnLinkUnlessTheHostIsExactlyAGateway) {
  // These are near misses of data-access: another case, a trailing space and a longer word. None
  // of them may turn the host into a gateway.
  Host host({"Data-Access", "data-access ", "data-accessible"});
  EXPECT_FALSE(host.session.advertises_data_access());
  // The host side insists on exec parameters, so a request for data access would fail here.
  auto [pipe, params] =
      co_await async::join(host.session.exec_pipe(as_root("c1", {"id"})), host.run("root\n"));
  EXPECT_EQ(params.container_id, "c1");
  EXPECT_THAT(params.argv, ElementsAre("id"));
  EXPECT_EQ((co_await link::exec_collect(std::move(pipe))).output, "root\n");
}

ASYNC_TEST(ListWorkspaceContainers, SummarisesTheHostsListInItsOrder) {
  Host host({});
  // The entries differ in one trait each. Leading slashes go, but a later one stays, so /x,/y
  // becomes x,/y. The managed name is passed on untrimmed, and an empty label is an empty name,
  // not a missing one. Only the prefixed label with the exact value tavrin marks a container as
  // ours, so the bare key of b and the capital letter of c do not count.
  const link::proto::ListResult listed{{
      {.id = "a",
       .name = "//web",
       .image = "ubuntu",
       .state = 2,
       .labels = {{"io.vorandel.name", " ws "}, {"io.vorandel.user.tavrin.created-by", "tavrin"}}},
      {.id = "b", .name = "/x,/y", .state = 5, .labels = {{"tavrin.created-by", "tavrin"}}},
      {.id = "c",
       .name = "/",
       .state = 7,
       .labels = {{"io.vorandel.name", ""}, {"io.vorandel.user.tavrin.created-by", "Tavrin"}}},
  }};
  const auto answer = [&]() -> Task<> {
    co_await host.finish((co_await host.started()).operation_id, link::proto::encode(listed));
  };
  auto [containers, _] = co_await async::join(list_workspace_containers(host.session), answer());
  const auto summary = [](const WorkspaceContainer& each) {
    return fmt::format("{} {} {} [{}] {} {}", each.id, each.name, each.image,
                       each.managed_name.value_or("none"), each.tavrin_created,
                       state_name(each.state));
  };
  std::vector<std::string> summaries;
  std::ranges::transform(containers, std::back_inserter(summaries), summary);
  // An empty image or name leaves two or three spaces in a row. The states 2 and 5 are running and
  // exited, and 7 falls under other.
  EXPECT_THAT(summaries, ElementsAre("a web ubuntu [ ws ] true Running",
                                     "b x,/y  [none] false Exited", "c   [] false Other"));
}

ASYNC_TEST(CreateOrAdopt, AdoptsOurOnlyContainerOrCreatesOneWithOurLabels) {
  Host host({});
  std::vector<std::string> lines;
  const Progress progress = [&](const std::string& line) { lines.push_back(line); };
  const auto create_or_adopt = [&]() -> Task<std::string> {
    const ReadyContainer ready = co_await create_or_adopt_container(host.session, "ann", progress);
    co_return fmt::format("{} {} {} {}", ready.container_id, ready.container_name, ready.principal,
                          state_name(ready.state));
  };
  const auto lists = [&](std::vector<link::proto::ListContainer> containers) -> Task<> {
    co_await host.finish((co_await host.started()).operation_id,
                         link::proto::encode(link::proto::ListResult{std::move(containers)}));
  };
  const auto ours = [](std::string id, std::int32_t state) {
    return link::proto::ListContainer{.id = id,
                                      .name = "/" + id,
                                      .state = state,
                                      .labels = {{"io.vorandel.user.tavrin.created-by", "tavrin"}}};
  };
  // Only the capital letter sets this label apart, so the container must be neither adopted nor
  // counted.
  const link::proto::ListContainer foreign{
      .id = "f", .state = 2, .labels = {{"io.vorandel.user.tavrin.created-by", "Tavrin"}}};

  // One of the two is running and the other has exited; the state does not help to choose between
  // them.
  EXPECT_EQ(co_await error_of(async::join(create_or_adopt(), lists({ours("a", 2), ours("b", 5)}))),
            "ambiguous state: 2 containers labeled tavrin.principal=ann exist on the host. Run "
            "`tavrin destroy` to reap them all before trying again.");
  // After the refusal the host must not have been asked to start or create anything.
  EXPECT_FALSE(co_await host.rig.next());

  const auto started = [&]() -> Task<std::string> {
    const auto start = co_await host.started();
    // The names and the odd state in this reply must not show up in the result: the id and name
    // come from the list, and success alone makes the container running.
    co_await host.finish(start.operation_id,
                         link::proto::encode(link::proto::LifecycleResult{"x", "y", "error?"}));
    co_return std::get<link::proto::StartParams>(start.params).container_id;
  };
  // State 5 is exited, so the one container that is ours is started and not replaced.
  auto [adopted, _, started_id] =
      co_await async::join(create_or_adopt(), lists({foreign, ours("a", 5)}), started());
  EXPECT_EQ(adopted, "a a ann Running");
  EXPECT_EQ(started_id, "a");
  EXPECT_THAT(lines, ElementsAre("[container] starting stopped container a (a)"));

  const auto created = [&](std::string id) -> Task<link::proto::UpParams> {
    auto start = co_await host.started();
    co_await host.finish(start.operation_id, link::proto::encode(link::proto::UpResult{
                                                 .container_id = id, .container_name = "//new"}));
    co_return std::move(std::get<link::proto::UpParams>(start.params));
  };
  // With only a foreign container listed, a new one is created. The reply names it //new and gives
  // no state; the result drops the slashes and reports it as running.
  auto [made, listed, up] = co_await async::join(create_or_adopt(), lists({foreign}), created("n"));
  EXPECT_EQ(made, "n new ann Running");
  EXPECT_EQ(up.source, "catalog:ubuntu-vorandel");
  // The slug catalog-ubuntu-vorandel has 23 characters and its hyphen makes 24. The rest is not
  // known beforehand, so only its length and its alphabet are checked.
  const std::string_view suffix = std::string_view(up.workspace_id).substr(24);
  EXPECT_EQ(up.workspace_id.substr(0, 24), "catalog-ubuntu-vorandel-");
  EXPECT_EQ(suffix.size(), 8U);
  EXPECT_TRUE(std::ranges::all_of(
      suffix, [](char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z'); }));
  // Labels are sent under their bare keys, while the lists above carry created-by with the
  // io.vorandel.user. prefix by which ours are recognised.
  EXPECT_EQ(fmt::format("{}", fmt::join(up.labels | std::views::transform([](const auto& label) {
                                          return label.key + "=" + label.value;
                                        }),
                                        " ")),
            "tavrin.principal=ann tavrin.created-by=tavrin");
  EXPECT_EQ(lines.back(),
            "[container] running `bouncer up` on the container host (this may take a minute)");

  // A reply that succeeds but has no container id is an error, because later calls would have
  // nothing to address.
  EXPECT_EQ(co_await error_of(async::join(create_or_adopt(), lists({}), created(""))),
            "`bouncer up` failed on the container host: bouncer `up` returned no container id");
}

}  // namespace
}  // namespace tavrin::sandbox
