/*
 * Checks how verbs are turned into host command lines and link messages, and how their results
 * come back as JSON and typed records. The first tests work on values alone: a verb renders its
 * arguments and its link parameters, a decoder chosen by those parameters turns result bytes into
 * JSON, and record readers and the envelope turn JSON into structs. The `VerbStream` tests then
 * run the whole path over a `Rig`, with the test as host. There `rig.next()` has to come before
 * the first `send`, since it accepts the control stream, and each answer must name the operation's
 * id, counted from 1 on a fresh link.
 */
#include "link/proto/codec.h"
#include "link/rig.h"
#include "link/verbs/dispatch.h"

namespace tavrin::link {
namespace {

using test::error_of;
using test::no_error;
using testing::HasSubstr;
using Args = std::vector<std::string>;

/// What the link carries of a verb.
std::string wire(const Verb& verb) {
  // The operation id keeps its default, so two verbs give equal bytes exactly when their
  // parameters encode alike. The verb must have link parameters, because an empty optional is
  // dereferenced otherwise.
  return proto::encode(proto::Control{proto::OperationStart{.params = *verb.link_params()}});
}

/// A verb of the host command only.
struct HostOnlyVerb final : Verb {
  std::string_view name() const override { return "prune"; }
  Args command_args() const override { return {"bouncer", "prune"}; }
  // Having no parameters is what makes `run_verb` refuse this verb before it sends anything.
  std::optional<proto::Params> link_params() const override { return std::nullopt; }
};

/// A verb whose output rides a stream of its own, not its result.
struct LogsVerb final : Verb {
  std::string_view name() const override { return "logs"; }
  Args command_args() const override { return {"bouncer", "logs"}; }
  // Having parameters lets the verb start on the link, though no decoder exists for its result. It
  // thus reaches the error that comes only when the result arrives.
  std::optional<proto::Params> link_params() const override { return proto::LogsParams{}; }
};

TEST(Verbs, RenderTheirHostCommandLines) {
  ListVerb list;
  // The label appears twice and has an equals sign in its value. Both copies must survive, in
  // order, and the value is not split or escaped: "a=b=c".
  list.selector = {.states = {"running"}, .labels = {{"a", "b=c"}, {"a", "b=c"}}, .id = "c1"};
  list.selector.project = "p";
  list.all_labels = true;
  StopVerb stop_now({.id = "c1"});
  // A timeout of 0 is a value and not the lack of one, so it must be written out; `StopVerb`
  // without a timeout writes none.
  stop_now.timeout = 0;
  StopVerb stop_all({});
  // The highest unsigned 32-bit number, which a signed conversion would turn negative.
  stop_all.timeout = 4294967295;
  stop_all.all = true;
  DestroyVerb destroy({.id = "c1"});
  // The host command line has no word for this, so it is absent from the expected arguments. The
  // link does carry it, as the next test shows.
  destroy.force = true;
  ExecVerb exec;
  exec.selector.id = "c1";
  exec.user = "root";
  // The "--all" belongs to the command that is run. It stands after the "--" separator, which
  // keeps it from being read as an option of the host command.
  exec.argv = {"ls", "--all", "-l"};
  const UpVerb up = up_verb_from_request(
      {.labels = {{"k", "v"}}, .repo = "r", .config = "c", .name = "n", .curated_prepop = true});

  // The order of the arguments is part of what is compared: the selector comes first, as id,
  // project, states and labels, and the options of the verb follow it. A selector or command that
  // is empty adds nothing, not even the separator.
  const std::pair<Args, Args> cases[] = {
      {selector_args({}), {}},
      {selector_args({.states = {"running", "exited"}}),
       {"--state", "running", "--state", "exited"}},
      {list.command_args(),
       {"bouncer", "list", "--id", "c1", "--project", "p", "--state", "running", "--label", "a=b=c",
        "--label", "a=b=c", "--all-labels"}},
      {StartVerb({}).command_args(), {"bouncer", "start"}},
      {stop_now.command_args(), {"bouncer", "stop", "--id", "c1", "--timeout", "0"}},
      {stop_all.command_args(), {"bouncer", "stop", "--timeout", "4294967295", "--all"}},
      {destroy.command_args(), {"bouncer", "destroy", "--id", "c1"}},
      {ExecVerb{}.command_args(), {"bouncer", "exec"}},
      {exec.command_args(),
       {"bouncer", "exec", "--id", "c1", "--user", "root", "--", "ls", "--all", "-l"}},
      {up.command_args(),
       {"bouncer", "up", "--repo", "r", "--config", "c", "--label", "k=v", "--name", "n",
        "--install-packages"}},
  };
  for (const auto& [args, expected] : cases) EXPECT_EQ(args, expected);
  // An exec has a terminal setting, which is off here, while a list has none at all; the optional
  // keeps these two apart.
  EXPECT_EQ(exec.pty_flag(), false);
  EXPECT_EQ(list.pty_flag(), std::nullopt);
}

TEST(Verbs, SendOnlyWhatTheLinkKnows) {
  ListVerb list;
  list.selector.id = "c1";
  list.all_labels = true;
  // Equal bytes prove that the selector and the label option are left out on the link without an
  // error.
  EXPECT_EQ(wire(list), wire(ListVerb{}));
  StopVerb stop_now({.id = "c1"});
  stop_now.timeout = 0;
  EXPECT_EQ(wire(stop_now), wire(StopVerb({.id = "c1"})));
  // The repository, configuration and name count only on the host command line, so this request
  // looks like an empty one on the link.
  EXPECT_EQ(wire(up_verb_from_request({.repo = "r", .config = "c", .name = "n"})), wire(UpVerb{}));

  DestroyVerb destroy({});
  destroy.force = true;
  const auto destroyed = std::get<proto::DestroyParams>(*destroy.link_params());
  EXPECT_TRUE(destroyed.force);
  // Without an id in the selector the link gets an empty string, not a missing value.
  EXPECT_EQ(destroyed.container_id, "");

  ExecVerb exec;
  // Of this selector only the id is checked on the link.
  exec.selector = {.id = "c1", .repo = "r"};
  exec.argv = {"sh"};
  exec.pty = true;
  const auto executed = std::get<proto::ExecParams>(*exec.link_params());
  EXPECT_EQ(executed.container_id, "c1");
  EXPECT_EQ(executed.argv, Args{"sh"});
  EXPECT_TRUE(executed.alloc_pty);

  // Labels go out as the list that came in. The repeated pair is neither merged nor sorted, so
  // there are three and the second is still "a".
  const UpVerb up = up_verb_from_request({.labels = {{"b", "1"}, {"a", "2"}, {"b", "1"}},
                                          .source = "catalog:x",
                                          .token = Secret("t")});
  const auto params = std::get<proto::UpParams>(*up.link_params());
  EXPECT_EQ(params.source, "catalog:x");
  EXPECT_EQ(params.labels.size(), 3U);
  EXPECT_EQ(params.labels[1].key, "a");
  EXPECT_EQ(params.token->value.expose(), "t");
  // A request without a token must leave the field unset, which differs from sending an empty
  // token.
  EXPECT_FALSE(std::get<proto::UpParams>(*UpVerb{}.link_params()).token);
}

Json decoded(const proto::Params& kind, const std::string& result) {
  // The kind of the parameters picks the decoder and their contents play no part, so the tests can
  // pass empty ones.
  return result_decoder_for(kind)(result);
}

TEST(ResultDecoders, GiveEachResultItsJsonValue) {
  // Zero bytes are a valid Protobuf message in which every field has its default. This shows which
  // absent fields become null and which become an empty string, object or array.
  EXPECT_EQ(decoded(proto::UpParams{}, ""),
            parse_json(R"({"container_id": "", "container_name": "", "image": null,
                "labels": {}, "annotations": {}, "workspace_folder": null, "compose": null,
                "filtered_config": {"sha256": "", "compose_sha256": null, "stripped": [],
                                    "warnings": []}})"));
  EXPECT_EQ(decoded(proto::ListParams{}, ""), Json::array());

  // State 2 has a word, while 7 has none and becomes an empty string, not an error. Of the two
  // values for label "b" the later one, "3", wins. The first container has no labels, and its JSON
  // then has no "labels" key.
  const proto::ListResult listed{{{.id = "c", .name = "/web", .state = 2},
                                  {.state = 7, .labels = {{"b", "1"}, {"a", "2"}, {"b", "3"}}}}};
  EXPECT_EQ(decoded(proto::ListParams{}, proto::encode(listed)),
            parse_json(R"([{"id": "c", "names": "/web", "image": "", "state": "running",
                            "status": ""},
                           {"id": "", "names": "", "image": "", "state": "", "status": "",
                            "labels": {"a": "2", "b": "3"}}])"));

  // The time, 2^40, does not fit into 32 bits and must come through whole. Unlike a list entry,
  // this record writes its labels even when there are none.
  const proto::InspectResult inspected{
      .container_id = "c", .state = 5, .created_unix_ms = 1ULL << 40};
  EXPECT_EQ(decoded(proto::InspectParams{}, proto::encode(inspected)),
            parse_json(R"({"container_id": "c", "name": "", "image": "", "state": "exited",
                           "status": "", "labels": {}, "workspace_folder": null,
                           "created_unix_ms": 1099511627776})"));

  const proto::CatalogResult catalog{{{.path = "p", .image = "i", .readable = true}}};
  EXPECT_EQ(decoded(proto::CatalogParams{}, proto::encode(catalog)),
            parse_json(R"([{"path": "p", "name": null, "image": "i", "config_sha256": null,
                            "readable": true, "devcontainer_json": null}])"));

  const proto::RenameResult renamed{"c", "new", "old", "renamed"};
  EXPECT_EQ(decoded(proto::RenameParams{}, proto::encode(renamed)),
            parse_json(R"({"container_id": "c", "name": "new", "previous_name": "old",
                           "outcome": "renamed"})"));
  const proto::LifecycleResult stopped{"c", "n", "stopped"};
  EXPECT_EQ(decoded(proto::StopParams{}, proto::encode(stopped)),
            parse_json(R"({"container_id": "c", "name": "n", "outcome": "stopped"})"));
}

TEST(ResultDecoders, RefuseWhatTheyCannotRead) {
  // A Protobuf string has to be valid UTF-8, so this byte makes decoding fail. The error names the
  // message type, which start shares with the other lifecycle verbs.
  const std::string not_utf8 = proto::encode(proto::LifecycleResult{.name = "\xff"});
  EXPECT_THAT(error_of([&] { return decoded(proto::StartParams{}, not_utf8); }),
              HasSubstr("transport: decode LifecycleResult: failed to decode Protobuf message"));
  EXPECT_THAT(error_of([&] { return decoded(proto::UpParams{}, "\x0a\x05"); }),
              HasSubstr("transport: decode UpResult: "));

  // These operations are known to the link, but their results do not come through `run_verb`.
  // Where another function serves the verb, the text names it. The last kind has no verb name to
  // show and gets the general wording.
  const std::pair<proto::Params, std::string_view> refusals[] = {
      {proto::ExecParams{}, "`exec` has no run_verb result decoder (use exec_collect / open_pipe)"},
      {proto::TcpipParams{}, "`tcpip` has no run_verb result decoder (use open_tcpip)"},
      {proto::LogsParams{}, "`logs` has no run_verb result decoder (output rides a bound stream)"},
      {proto::WaitParams{}, "`wait` has no run_verb result decoder"},
      {proto::DataAccessParams{}, "this verb has no run_verb result decoder"},
  };
  for (const auto& [kind, text] : refusals) {
    EXPECT_EQ(error_of([&] { return decoded(kind, ""); }), fmt::format("protocol error: {}", text));
  }
}

TEST(ResultDecoders, ReadOnlyTheExactOutcomeWords) {
  // The comparison is exact: a capital letter, a trailing blank or an empty word gives `Unknown`,
  // not an error and not the nearest match.
  const std::pair<std::string_view, LifecycleOutcome> cases[] = {
      {"started", LifecycleOutcome::Started},     {"stopped", LifecycleOutcome::Stopped},
      {"destroyed", LifecycleOutcome::Destroyed}, {"no_change", LifecycleOutcome::NoChange},
      {"error", LifecycleOutcome::Error},         {"Started", LifecycleOutcome::Unknown},
      {"started ", LifecycleOutcome::Unknown},    {"", LifecycleOutcome::Unknown},
  };
  for (const auto& [word, outcome] : cases) EXPECT_EQ(parse_lifecycle_outcome(word), outcome);
}

bool refused(auto reader, std::string_view text) {
  // Parsing happens inside the guarded call, so a text that is not JSON would count as refused
  // too. The texts passed here must therefore be valid JSON, or they would say nothing about the
  // reader.
  return error_of([&] { return reader(parse_json(text)); }) != no_error;
}

TEST(Records, AListContainerComesAsAnObjectOrAnArray) {
  // Keys may come in any order, and unknown ones are skipped whatever they hold. "ID" is one of
  // these, since case matters, and its number does not disturb "id".
  const ListContainer read = list_container_from_value(parse_json(
      R"({"labels": {"b": "2", "B": "1"}, "status": "Up", "state": "", "image": "i",
          "names": "/web", "ID": 5, "id": "c", "other": {"labels": null}})"));
  EXPECT_EQ(read.id, "c");
  EXPECT_EQ(read.names, "/web");
  EXPECT_EQ(read.state, "");
  // Labels are kept sorted by byte value, in which "B" comes before "b", and not in the order of
  // the text.
  EXPECT_EQ(read.labels.begin()->first, "B");
  // In the array form the position stands for the key: id, names, image, state, status and labels.
  const ListContainer listed = list_container_from_value(
      parse_json(R"(["c", "/web", "i", "", "Up", {"b": "2", "B": "1"}])"));
  EXPECT_EQ(listed.labels, read.labels);
  EXPECT_EQ(listed.status, "Up");
  // The labels are the only part that may be missing, so five elements are enough.
  EXPECT_TRUE(list_container_from_value(parse_json(R"(["c", "n", "i", "s", "t"])")).labels.empty());

  // Missing labels are accepted but null ones are not, in either form. An array must have five or
  // six elements; four or seven are refused and not filled up or cut.
  for (
      const auto* text : {
          R"({"ID": "c", "names": "n", "image": "i", "state": "s", "status": "t"})",
          R"({"id": "c", "names": ["n"], "image": "i", "state": "s", "status": "t"})",
          R"({"id": "c", "names": "n", "image": "i", "state": "s", "status": "t", "labels": null})",
          R"({"id": "c", "names": "n", "image": "i", "state": "s", "status": "t",
               "labels": {"a": 1}})",
          R"(["c", "n", "i", "s"])",
          R"(["c", "n", "i", "s", "t", {}, "x"])",
          R"(["c", "n", "i", "s", "t", null])",
          R"("c")",
          "null",
      }) {
    EXPECT_TRUE(refused(list_container_from_value, text)) << text;
  }
  EXPECT_TRUE(visit_list_container_elements(parse_json("[]")).empty());
  // One bad element refuses the whole list, even though the first one could be read.
  EXPECT_TRUE(refused(visit_list_container_elements, R"([["c", "n", "i", "s", "t"], ["c"]])"));
}

TEST(Records, AnUpResultNeedsItsMapsAndItsFilteredConfig) {
  // The filtered configuration may be an array while the record around it is an object. "Image" is
  // an unknown key because of its capital, so the image counts as absent and its number does no
  // harm.
  const UpResult read = up_result_from_value(parse_json(
      R"({"compose": {"a": [1]}, "filtered_config": ["s", null, ["x"], []], "annotations": {},
          "labels": {"k": "v"}, "container_name": "//web", "container_id": "c", "Image": 1})"));
  EXPECT_EQ(read.container_name, "//web");
  EXPECT_EQ(read.image, std::nullopt);
  EXPECT_EQ(read.labels.at("k"), "v");
  EXPECT_EQ(read.filtered_config.stripped, Args{"x"});
  EXPECT_EQ(read.compose, parse_json(R"({"a": [1]})"));
  // For the optional parts null means the same as absent, and "compose_sha256" may be left out of
  // the object form altogether.
  const auto nulls = up_result_from_value(parse_json(
      R"({"container_id": "", "container_name": "", "image": null, "labels": {},
          "annotations": {}, "workspace_folder": null, "compose": null,
          "filtered_config": {"sha256": "", "stripped": [], "warnings": []}})"));
  EXPECT_EQ(nulls.compose, std::nullopt);
  // Seven elements suffice, as only the last one, compose, may be missing. The nested
  // configuration still has to have all four of its own.
  EXPECT_EQ(
      up_result_from_value(parse_json(R"(["c", "n", "i", {}, {}, "/w", ["s", null, [], []]])"))
          .workspace_folder,
      "/w");
  // Compose is passed on as whatever JSON it is, here a plain string.
  EXPECT_EQ(up_result_from_value(parse_json(R"(["c", "n", null, {}, {}, null, ["s", null, [], []],
                                              "compose"])"))
                .compose,
            Json("compose"));

  // A valid configuration, shared by the texts below so that each one using it is refused for its
  // own defect and not for this part.
  const std::string config = R"({"sha256": "s", "stripped": [], "warnings": []})";
  // The maps and the filtered configuration are required, and null does not stand in for them.
  // Arrays of two, six or nine elements fall outside the seven or eight allowed, and a
  // configuration of three elements lacks its warnings.
  for (
      const std::string& text : std::vector<std::string>{
          R"({"container_id": "c", "container_name": "n", "annotations": {}, "filtered_config": )" +
              config + "}",
          R"({"container_id": "c", "container_name": "n", "labels": {}, "annotations": {},
               "filtered_config": null})",
          R"({"Container_id": "c", "container_name": "n", "labels": {}, "annotations": {},
               "filtered_config": )" +
              config + "}",
          R"({"container_id": "c", "container_name": "n", "labels": {"k": null},
               "annotations": {}, "filtered_config": )" +
              config + "}",
          R"({"container_id": "c", "container_name": "n", "labels": {}, "annotations": {},
               "filtered_config": {"sha256": "s", "stripped": [1], "warnings": []}})",
          R"(["c", "n", "i", {}, {}, "/w"])",
          R"(["c", "n", "i", {}, {}, "/w", ["s", null, [], []], null, null])",
          R"(["c", "n"])",
          R"(["c", "n", "i", {}, {}, "/w", ["s", null, []]])",
      }) {
    EXPECT_TRUE(refused(up_result_from_value, text)) << text;
  }
}

TEST(Records, ALifecycleSingleTakesAnyOutcomeWord) {
  // The reader keeps the outcome as plain text, even an empty one. Only `parse_lifecycle_outcome`
  // sorts words into known and unknown.
  EXPECT_EQ(lifecycle_single_from_value(parse_json(R"(["c", "n", ""])")).outcome, "");
  EXPECT_EQ(lifecycle_single_from_value(
                parse_json(R"({"outcome": "removed", "name": "n", "container_id": "c"})"))
                .outcome,
            "removed");
  EXPECT_TRUE(refused(lifecycle_single_from_value, R"(["c", "n"])"));
  EXPECT_TRUE(refused(lifecycle_single_from_value, R"(["c", "n", "o", "x"])"));
}

TEST(Envelope, GivesTheRecordOfASuccessAndTheStatusOfAFailure) {
  const Json single = parse_json(R"({"container_id": "c", "name": "n", "outcome": "started"})");
  EXPECT_EQ(decode_verb_envelope<LifecycleSingle>({.ok = true, .value = single}).name, "n");
  EXPECT_EQ(
      error_of([&] {
        return decode_verb_envelope<LifecycleSingle>({.error = VerbError{"not_ready", "soon"}});
      }),
      "bouncer reported error: not_ready: soon");

  const VerbError error{"x", "y"};
  // An envelope holds either `ok` with a value or a failure with an error. The four here break
  // that rule in turn: neither part, a success with both, a failure with both, and a success
  // without a value.
  for (const VerbEnvelope& envelope :
       {VerbEnvelope{}, VerbEnvelope{true, single, error}, VerbEnvelope{false, single, error},
        VerbEnvelope{.ok = true}}) {
    EXPECT_EQ(error_of([&] { return decode_verb_envelope<UpResult>(envelope); }),
              "protocol error: verb result envelope was malformed (ok / value / error mismatch)");
  }

  using List = std::vector<ListContainer>;
  EXPECT_TRUE(decode_verb_envelope<List>({.ok = true, .value = Json::array()}).empty());
  // The first value is a JSON null, which is present, so it fails as a wrong value and not as a
  // malformed envelope. All three give the same general text, without saying which element was
  // wrong.
  for (const Json& value : {Json(), single, parse_json(R"([["c", "n", "i", "s", "t"], 1])")}) {
    EXPECT_EQ(error_of([&] { return decode_verb_envelope<List>({.ok = true, .value = value}); }),
              "protocol error: verb result value did not match expected schema");
  }
}

proto::Control failure(std::string wire_code) {
  proto::OperationResult result{.operation_id = 1};
  // Fills the error alternative of the outcome, which is picked by its index because its place in
  // the variant decides. The operation id is fixed at 1, so this answers only the first operation
  // of a link.
  result.outcome.emplace<2>(proto::StatusCode::PermissionDenied, std::move(wire_code), "refused");
  return {std::move(result)};
}

// The id is a parameter so that a test can answer a later operation, or an earlier one too late.
proto::Control lifecycle_result(std::uint64_t operation, std::string outcome) {
  return {proto::OperationResult{operation, proto::Bytes{proto::encode(proto::LifecycleResult{
                                                "c", "n", std::move(outcome)})}}};
}

ASYNC_TEST(VerbStream, GivesTheProgressThenOneResultThenNothing) {
  Rig rig;
  VerbStream stream = co_await run_verb(*rig.link, ListVerb{});
  co_await rig.next();
  // The percentage is beyond the range on purpose and is read back as 100. The message text is
  // left unset and must come out as absent, not as an empty string.
  co_await rig.send({proto::OperationProgress{
      .operation_id = 1, .seq = 4, .phase = "pull", .percent = 250, .ix = 2, .of = 3}});
  co_await rig.send({proto::OperationProgress{.operation_id = 1, .msg = "", .container_id = "c"}});
  // Both the progress and the result are sent before the stream is read, so the stream has to keep
  // them and hand them out in order.
  co_await rig.send({proto::OperationResult{1, proto::Bytes{""}}});

  const auto first = std::get<VerbProgress>(*co_await stream.next());
  EXPECT_EQ(first.phase, "pull");
  EXPECT_EQ(first.msg, std::nullopt);
  EXPECT_EQ(first.percent, 100U);
  EXPECT_EQ(first.ix, 2U);
  EXPECT_EQ(first.of, 3U);
  const auto second = std::get<VerbProgress>(*co_await stream.next());
  EXPECT_EQ(second.container_id, "c");
  EXPECT_EQ(second.percent, std::nullopt);
  const auto result = std::get<VerbEnvelope>(*co_await stream.next());
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.value, Json::array());
  EXPECT_FALSE(co_await stream.next());

  // The one result was already taken above, so waiting for another must fail instead of hanging.
  EXPECT_EQ(co_await error_of(await_lifecycle_result(std::move(stream))),
            "protocol error: verb stream ended without Result");
}

ASYNC_TEST(VerbStream, AFailureIsAResultAndAnUnreadableResultAnError) {
  Rig rig;
  VerbStream stopping = co_await run_verb(*rig.link, StopVerb({.id = "c"}));
  co_await rig.next();
  co_await rig.send(failure("verb_disabled"));
  // The client shows the code sent as text, "verb_disabled", and not the numeric status that came
  // with it.
  EXPECT_EQ(co_await error_of(await_lifecycle_result(std::move(stopping))),
            "bouncer reported error: verb_disabled: refused");

  VerbStream logs = co_await run_verb(*rig.link, LogsVerb{});
  co_await rig.next();
  // The second operation on this link, hence id 2; the stop above was the first.
  co_await rig.send({proto::OperationProgress{.operation_id = 2, .msg = "line"}});
  co_await rig.send({proto::OperationResult{2, proto::Bytes{""}}});
  EXPECT_TRUE(std::holds_alternative<VerbProgress>(*co_await logs.next()));
  // An unreadable result arrives as an item of the stream. It is not thrown by `next()`, so the
  // caller has to look at which alternative it got.
  EXPECT_EQ(std::get<StubError>(*co_await logs.next()).message(),
            "protocol error: `logs` has no run_verb result decoder (output rides a bound stream)");

  EXPECT_EQ(co_await error_of(run_verb(*rig.link, HostOnlyVerb{})),
            "protocol error: verb has no link params (v1-only verb on v2 link)");
  EXPECT_FALSE(co_await rig.next());

  VerbStream up = co_await run_verb(*rig.link, UpVerb{});
  // The link is cut before any answer. The loss reaches the waiter as a failure envelope, which is
  // why the text begins like an error that the host reported.
  rig.host->abort();
  EXPECT_EQ(co_await error_of(await_up_result(std::move(up))),
            "bouncer reported error: transport_lost: link transport closed before the operation "
            "terminated");
}

ASYNC_TEST(VerbStream, ACancelledWaitLeavesTheLinkToTheNextVerb) {
  Rig rig;
  VerbStream starting = co_await run_verb(*rig.link, StartVerb({.id = "c"}));
  co_await rig.next();
  // The wait owns the stream, so the timeout destroys both.
  EXPECT_FALSE(co_await async::with_timeout(1s, await_lifecycle_result(std::move(starting))));
  // The verb runs on at the host, which is told nothing, and its late result is dropped.
  EXPECT_FALSE(co_await rig.next());
  // Carries a different outcome from the one sent below. If the late result were handed to the
  // wrong verb, the last check would read "started".
  co_await rig.send(lifecycle_result(1, "started"));

  VerbStream stopping = co_await run_verb(*rig.link, StopVerb({.id = "c"}));
  co_await rig.next();
  co_await rig.send(lifecycle_result(2, "stopped"));
  EXPECT_EQ((co_await await_lifecycle_result(std::move(stopping))).outcome, "stopped");
}

}  // namespace
}  // namespace tavrin::link
