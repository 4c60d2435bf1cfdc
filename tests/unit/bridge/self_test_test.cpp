/*
 * Checks the one-line verdict or failure text made from the finished `ssh` process. The exit code
 * is judged first, then whether the output is UTF-8, then whether it holds the marker.
 */
#include "bridge/self_test.h"

#include "support/support.h"

namespace tavrin::bridge {
namespace {

struct Case {
  int code;
  std::string output, error, report;
};

TEST(SelfTest, NeedsTheMarkerInTextAndReportsWhatSshSaid) {
  const std::string failed = "[bridge] self-test FAILED: ";
  const std::string missing =
      failed + "ssh tavrin-59 returned 0 but output did not contain 'tavrin-bridge-ok'. Output:\n";
  const std::string ok = "[bridge] self-test ok (ssh tavrin-59 echo round-trip)";
  // Code 255 fails even with the marker present. Invalid UTF-8 in the output is a failure of its
  // own, but in the error text it is merely replaced, so the message still gets through. The
  // marker may stand among other lines, and its case matters.
  const Case cases[] = {
      {0, "tavrin-bridge-ok\n", "", ok},
      {0, "motd\ntavrin-bridge-ok\nbye", "noise", ok},
      {0, "tavrin-bridge-ok", "", ok},
      {0, "tavrin-bridge-o", "", missing + "tavrin-bridge-o"},
      {0, "TAVRIN-BRIDGE-OK\n", "", missing + "TAVRIN-BRIDGE-OK\n"},
      {0, "", "", missing},
      {0, "tavrin-bridge-ok\n\xff", "", failed + "ssh self-test stdout was not utf-8"},
      {255, "tavrin-bridge-ok\n", "refused \xff\n",
       failed + "ssh to tavrin-59 returned exit 255: refused \uFFFD\n"},
      {1, "", "", failed + "ssh to tavrin-59 returned exit 1: "},
      {static_cast<int>(0xC000013Au), "", "",
       failed + "ssh to tavrin-59 returned exit -1073741510: "},
  };
  for (const auto& [code, output, error, report] : cases) {
    // `0xC000013A` does not fit a signed 32-bit int and turns into 3221225786 - 4294967296 =
    // -1073741510, the number the report must show.
    const async::ProcessOutput ssh{.status = {.code = code}, .output = output, .error = error};
    EXPECT_EQ(self_test_report("tavrin-59", ssh), report) << output << error;
  }
}

}  // namespace
}  // namespace tavrin::bridge
