/*
 * Checks which Windows pipe names count as the terminal of an MSYS or Cygwin program.
 */
#include "platform/terminal_pipe.h"

#include "support/support.h"

namespace tavrin::platform {
namespace {

TEST(TerminalPipe, OnlyThePipesOfAPseudoTerminalAreTerminals) {
  const struct {
    std::string_view name;
    bool terminal;
  } cases[] = {
      {R"(\msys-1888ae32e00d56aa-pty0-from-master)", true},
      {R"(\msys-1888ae32e00d56aa-pty12-to-master)", true},
      {R"(\cygwin-e022582115c10879-pty3-from-master)", true},
      {R"(\cygwin-e022582115c10879-pty3-to-master-cyg)", true},
      {R"(\msys-1888ae32e00d56aa-pty-from-master)", false},
      {R"(\msys--pty0-from-master)", false},
      {R"(\msys-1888ae32e00d56aa-pty0-from-mastery)", false},
      {R"(\msys-1888ae32e00d56aa-pty0)", false},
      {R"(\msys-1888AE32-pty0-to-master)", false},
      {R"(\msys-1888ae32e00d56aa-6056-pipe-0x1)", false},
      {R"(\tavrin-0f1e2d3c)", false},
      {R"(msys-1888ae32e00d56aa-pty0-from-master)", false},
      {R"(\mingw-1888ae32e00d56aa-pty0-from-master)", false},
      {"", false},
  };
  // A match needs the leading backslash, a known prefix, an id that is not empty, a numbered pty
  // and a direction. Only -cyg is seen to be allowed after it: a single added letter, as in
  // mastery, spoils the match.
  for (const auto& [name, terminal] : cases) {
    EXPECT_EQ(is_terminal_pipe_name(name), terminal) << name;
  }
}

}  // namespace
}  // namespace tavrin::platform
