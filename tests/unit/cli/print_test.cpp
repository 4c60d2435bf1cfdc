/*
 * Captures what the print functions write and compares it with the full expected text or JSON. The
 * leading flag of the report functions chooses between JSON and plain text. `printed` collects
 * standard output, and `printed_object` parses it and removes the one field that varies by
 * machine. The sample containers and session are shared and constant, so a test that needs a
 * certificate changes a copy.
 */
#include "base/json.h"
#include "base/time.h"
#include "cli/print/errors.h"
#include "cli/print/reports.h"
#include "cli/print/results.h"
#include "support/support.h"

namespace tavrin::cli {
namespace {

using sandbox::ContainerState;

// GoogleTest allows one capture of standard output at a time, so calls to this must not be nested.
std::string printed(auto print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

/// Without what depends on the machine.
Json printed_object(auto print) {
  // Parsing the entire output also proves that nothing but one JSON document was printed.
  Json object = parse_json(printed(print));
  EXPECT_TRUE(object["autostart"].is_boolean());
  object.erase("autostart");
  return object;
}

// The first entry has no managed name and no image, which exercises the fallbacks. The second pads
// its managed name with blanks, which must be trimmed to give the selector `ws-1`.
const std::vector<sandbox::WorkspaceContainer> containers{
    {.id = "0123456789abcdef", .name = "dev", .state = ContainerState::Exited},
    {.id = "f00d",
     .name = "web",
     .image = "ubuntu",
     .managed_name = " ws-1 ",
     .tavrin_created = true,
     .state = ContainerState::Running},
};
const SessionFacts session{.principal = "ann", .permissions = {.gateway = true, .can_stop = false}};

TEST(Print, AnErrorChainTakesOneLinePerCause) {
  testing::internal::CaptureStderr();
  // Line breaks within a message become spaces, one per character, so `a\r\nb` shows two spaces
  // and every cause keeps to its own line.
  const int status = print_error_chain("tavrin up", Error("a\r\nb", Error("c\nd", Error("e"))));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nerror: tavrin up failed: a  b\n  caused by: c d\n  caused by: e\n");
  EXPECT_EQ(status, 1);
}

TEST(Print, APresentContainerHasNoOutcomeAndLowerCaseStates) {
  // Whole objects are compared, so an added `outcome` field would fail the test. The permissions
  // that `session` leaves unset show up as true.
  EXPECT_EQ(
      printed_object([] { report_container_present(true, session, containers[1], containers); }),
      parse_json(R"({
        "can_create": true, "can_destroy": true, "can_start": true, "can_stop": false,
        "candidates": [
          {"container_id": "0123456789abcdef", "image": "", "name": "dev",
           "selector": "0123456789abcdef", "state": "exited", "tavrin_created": false},
          {"container_id": "f00d", "image": "ubuntu", "name": "web",
           "selector": "ws-1", "state": "running", "tavrin_created": true}],
        "cert": null, "container_id": "f00d", "container_name": "web", "gateway": true,
        "present": true, "principal": "ann", "state": "running"})"));
  EXPECT_EQ(printed([] { report_container_present(false, session, containers[1], {}); }),
            "\ncontainer present\n  id:        f00d\n  name:      web\n  principal: ann\n"
            "  state:     running\n");
  // This function writes the state as `Running`, unlike the lower-case form in the reports above.
  EXPECT_THAT(printed([] { print_container_ready(false, {}, {"f00d", "web", "ann"}); }),
              testing::HasSubstr("  state:     Running\n\nNext: run `tavrin bridge`"));
}

TEST(Print, CandidatesAreListedByLabelOrShortId) {
  // The 16-character id is cut to its first 12 here, while the JSON selector keeps it whole. A
  // missing image appears as `-` in text and as an empty string in JSON.
  EXPECT_EQ(printed([] { report_no_active_workspace(false, session, containers); }),
            "no active workspace — run `tavrin bless` to choose one of:\n"
            "  - 0123456789ab  (dev, exited, -)\n  - ws-1  (web, running, ubuntu)\n");
  // With no containers, `candidates` is still present as an empty array.
  EXPECT_EQ(printed_object([] { report_no_active_workspace(true, session, {}); }),
            parse_json(R"({"can_create": true, "candidates": [], "gateway": true,
                           "outcome": "needs_bless", "principal": "ann"})"));
}

TEST(Print, CertificateTimesAreLocalWithANumericOffset) {
  SessionFacts certified = session;
  certified.cert = {std::chrono::sys_seconds(1'700'000'000s),
                    std::chrono::sys_seconds(1'700'003'600s)};
  const Json object = printed_object([&] { report_no_container(true, certified, "status"); });
  const auto valid_to = object["cert"]["valid_to"].get<std::string>();
  // The written text depends on the local time zone, so it is parsed back and compared as an
  // instant.
  EXPECT_EQ(parse_rfc3339(valid_to), certified.cert->valid_before);
  // Even where local time is UTC, the offset must be numeric, not `Z`.
  EXPECT_FALSE(valid_to.ends_with('Z'));
  EXPECT_EQ(object["outcome"], "not_present");
}

TEST(Print, JsonIsPrettyAndReplacesTheText) {
  EXPECT_EQ(printed([] { report_verb_disabled(true, "up"); }),
            "{\n  \"outcome\": \"verb_disabled\",\n  \"verb\": \"up\"\n}\n");
  EXPECT_EQ(printed([] { print_stopped(false, {}, containers[1], false); }),
            "already stopped: web (f00d)\n");
}

}  // namespace
}  // namespace tavrin::cli
