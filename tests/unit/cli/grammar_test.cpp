/*
 * Drives the command-line parser with whole lines and checks the options, help text or refusal
 * that results. `parse` splits a line into arguments; `options_of` expects a command from it and
 * `answer_to` expects text to print, and each throws if the other kind came back. Refusals arrive
 * as exceptions, which the tests read through `test::error_of`.
 */
#include "base/text.h"
#include "cli/grammar/parse.h"
#include "cli/grammar/syntax.h"
#include "support/support.h"

namespace tavrin::cli {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Splits at spaces and drops empty words, so an empty line leaves just the program name and no
// argument can contain a space. An empty value has to be written as `--user=`.
auto parse(std::string_view line) {
  std::vector<std::string> args{"bin/tavrin"};
  for (const std::string_view word : split(line, ' ')) {
    if (!word.empty()) args.emplace_back(word);
  }
  return parse_command_line(args);
}

template <typename Options>
Options options_of(std::string_view line) {
  return std::get<Options>(std::get<Cli>(parse(line)).command);
}

std::string answer_to(std::string_view line) { return std::get<Answer>(parse(line)).text; }

TEST(Grammar, SuppliesDefaults) {
  // With no command given, the menubar command is chosen, also when only a global option is
  // present.
  EXPECT_EQ(options_of<Menubar>("").theme, gui::Theme::System);
  EXPECT_FALSE(options_of<Menubar>("--no-log").at_login);
  EXPECT_EQ(options_of<Bridge>("bridge").port, 2259);
  EXPECT_EQ(options_of<Share>("share").password, std::nullopt);
  EXPECT_EQ(options_of<EnrollCert>("enroll-cert url").host_user, "quandel");
  // Kept in a variable because `std::tie` binds only to lvalues.
  const auto mount = options_of<Mount>("mount --password p");
  EXPECT_EQ(std::tie(mount.port, mount.user, mount.password, mount.share, mount.drive.letter),
            std::tuple(1445, "ubuntu", "p", "tavrin-59", "Z"));
}

TEST(Grammar, TakesValuesAsTheyAreWritten) {
  const auto enroll = options_of<EnrollCert>("enroll-cert -y url --host-address=h:22 --replace");
  EXPECT_EQ(std::tie(enroll.bootstrap_url, enroll.host_address, enroll.yes, enroll.replace,
                     enroll.gateway),
            std::tuple("url", "h:22", true, true, false));
  // A path need not be valid UTF-8 and is kept byte for byte, whereas `--provisioner` refuses the
  // same byte.
  EXPECT_EQ(options_of<EnrollKey>("enroll-key --bootstrap b --identity \xff").identity, "\xff");
  EXPECT_EQ(options_of<SetupCodex>("setup-codex --theme dark").theme, gui::Theme::Dark);
  EXPECT_TRUE(options_of<SetupCodex>("setup-codex --in-codex").in_codex);
  const auto at_login = options_of<Menubar>("menubar --at-login --theme dark");
  EXPECT_EQ(std::tie(at_login.theme, at_login.at_login), std::tuple(gui::Theme::Dark, true));
  EXPECT_EQ(options_of<Unmount>("unmount --drive é").drive.letter, "é");
  EXPECT_EQ(options_of<Bridge>("bridge --port +65535").port, 65535);
  // A leading zero does not mean octal: `010` is ten, not eight.
  EXPECT_EQ(options_of<Bridge>("bridge --port 010").port, 10);
  EXPECT_EQ(options_of<Bridge>("bridge --user= --port 1").user, "");
  // After `--`, a word that looks like an option is taken as the positional argument.
  EXPECT_EQ(options_of<Bless>("bless -- --show").selector, "--show");
  // Only the first `=` separates name from value. Attached this way, a value may begin with
  // dashes; as a separate word, `--no-log` is not accepted as the password.
  EXPECT_EQ(options_of<Share>("share --password=--a=b").password, "--a=b");
  // Command names and punctuation have no special meaning where a value is expected, and a lone
  // `-` is a value, not an option.
  for (const std::string word : {"up", "help", "++", "/show", "[a,b]", "{}", "-"}) {
    EXPECT_EQ(options_of<Bless>("bless " + word).selector, word);
    EXPECT_EQ(options_of<Share>("share --password " + word).password, word);
  }
}

TEST(Grammar, GlobalOptionsStandOnEitherSideOfTheCommand) {
  // `up` is also a command name, but here it must be consumed as the value of `--log-file`,
  // leaving `status` as the command.
  for (const auto* line : {"--log-file up --no-log status", "status --no-log --log-file up"}) {
    const Cli cli = std::get<Cli>(parse(line));
    EXPECT_EQ(std::tuple(command_name(cli.command), cli.log_file, cli.no_log),
              std::tuple("status", Path("up"), true));
  }
}

TEST(Grammar, RefusesAndNamesTheCulprit) {
  // Options of a command are refused ahead of it, even where that command would be the default.
  // Repeats count across both positions and spellings, as in `--no-log up --no-log` and `-y
  // --yes`. `up -- --no-log` fails because `up` takes no positional argument.
  const std::pair<const char*, const char*> cases[] = {
      {"sideways", "sideways"},
      {"up down", "down"},
      {"up -y", "-y"},
      {"up --js", "--js"},
      {"up --json=", "--json"},
      {"up --version", "--version"},
      {"up -- --no-log", "--no-log"},
      {"--at-login menubar", "--at-login"},
      {"wizard --at-login", "--at-login"},
      {"connect-claude --in-codex", "--in-codex"},
      {"--in-codex setup-codex", "--in-codex"},
      {"setup-codex --theme light --theme dark", "--theme"},
      {"--no-log up --no-log", "--no-log"},
      {"--log-file= up", "--log-file"},
      {"destroy -y --yes", "--yes"},
      {"enroll-cert", "BOOTSTRAP_URL"},
      {"enroll-key --bootstrap b", "--identity"},
      {"login --provisioner \xff", "UTF-8"},
      {"bless a surplus", "surplus"},
      {"bless --clear --show", "--clear"},
      {"bless --clear a", "--clear"},
      {"bridge --port 0", "'--port': expected a decimal number from 1 to 65535"},
      {"bridge --port 65536", "--port"},
      {"bridge --port=-1", "--port"},
      {"bridge --port 1 --port 1", "--port"},
      {"share --password", "--password"},
      {"share --password --no-log", "--password"},
      {"unmount --drive ZZ", "--drive"},
      {"unmount --drive=", "--drive"},
      {"wizard --theme Light", "system, light, dark"},
      {"help sideways", "sideways"},
  };
  for (const auto& [line, culprit] : cases) {
    const std::string message = test::error_of([&] { return parse(line); });
    // Only the first line is searched, since the usage text below may name the same option and
    // would hide a message that does not.
    EXPECT_THAT(std::string(split_lines(message).front()), HasSubstr(culprit)) << line;
    EXPECT_THAT(message, HasSubstr("\nUsage: tavrin ")) << line;
  }
  // The value attached to a misspelt option may be a password, so the message must not repeat it.
  EXPECT_THAT(test::error_of([] { return parse("share --pasword=hunter2"); }),
              Not(HasSubstr("hunter2")));
}

TEST(Grammar, HelpHasTwoLengthsAndShowsDefaultsWhateverWasGiven) {
  EXPECT_THAT(answer_to("logout -h"), HasSubstr("any running ssh-agent\n\nUsage: tavrin logout"));
  EXPECT_THAT(answer_to("logout --help"), HasSubstr("ssh-agent.\n\nDeliberately keeps"));
  EXPECT_THAT(answer_to("enroll-cert -h"), Not(HasSubstr("OPTIONAL")));
  EXPECT_THAT(answer_to("enroll-cert --help"), HasSubstr("OPTIONAL: omit it"));
  // Help shows the built-in default 1445, not the 1 given just before it.
  EXPECT_THAT(answer_to("mount --port 1 -h"), HasSubstr("is bound to [default: 1445]\n"));
  EXPECT_THAT(answer_to("help wizard"),
              HasSubstr("[default: system] [possible values: system, light, dark]\n"));
  EXPECT_EQ(answer_to("help"), answer_to("--help"));
  EXPECT_THAT(answer_to("--help"), Not(HasSubstr("gitversion")));
  EXPECT_THAT(answer_to("-V"), StartsWith("tavrin "));
}

}  // namespace
}  // namespace tavrin::cli
