#include "cli/grammar/parse.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"
#include "base/version.h"
#include "cli/grammar/bind.h"
#include "cli/grammar/help.h"

namespace tavrin::cli {
namespace {

bool looks_like_option(std::string_view word) { return word.starts_with('-') && word != "-"; }

Error unexpected(std::string_view word) {
  return Error(fmt::format("unexpected argument '{}'", decode_lossy(word)));
}

/// Finds the command, and passes each option on in the one spelling that CLI11 reads as we mean it.
/// Left alone it accepts `--json=true`, gives `--user=` the next word, and takes an option for the
/// missing value of the one before.
class Parser {
 public:
  explicit Parser(std::span<const std::string> args)
      : program_(args.empty() ? "tavrin" : Path(decode_lossy(args.front())).filename()),
        rest_(args.subspan(args.empty() ? 0 : 1)) {}

  std::variant<Cli, Answer> parse() {
    while (!rest_.empty() && rest_.front() != "--") {
      if (auto answer = read_word(take())) return *answer;
    }
    words_.insert(words_.end(), rest_.begin(), rest_.end());
    bind_arguments(all_arguments_, words_);
    return cli_;
  }

  std::string usage() const { return render_usage(program_, scope_); }

 private:
  bool has_command() const { return !scope_.name.empty(); }

  const std::string& take() { return std::exchange(rest_, rest_.subspan(1)).front(); }

  std::optional<Answer> read_word(const std::string& word) {
    if (word == "-h") return help(HelpLength::Short);
    if (word == "--help") return help(HelpLength::Long);
    if (!has_command() && word == "help") return help_command();
    if (!has_command() && (word == "-V" || word == "--version")) {
      return Answer{fmt::format("tavrin {}\n", program_version())};
    }
    if (looks_like_option(word)) {
      read_option(word);
    } else if (has_command()) {
      words_.push_back(word);
    } else {
      enter_command(word);
    }
    return std::nullopt;
  }

  void read_option(const std::string& word) {
    const std::string name = word.substr(0, word.find('='));
    const auto option = std::ranges::find_if(scope_.arguments, [&](const Argument& argument) {
      return name == argument.name || name == argument.short_name;
    });
    if (option == scope_.arguments.end()) throw unexpected(name);
    words_.push_back(name);
    if (name != word) {
      if (option->is_flag()) throw Error(fmt::format("'{}' takes no value", name));
      words_.push_back(word.substr(name.size() + 1));
    } else if (!option->is_flag()) {
      if (rest_.empty() || looks_like_option(rest_.front())) {
        throw Error(fmt::format("'{}' needs a value", name));
      }
      words_.push_back(take());
    }
  }

  void enter_command(std::string_view name) {
    const std::vector<CliCommand> commands = all_commands();
    const auto found = std::ranges::find(commands, name, command_name);
    if (found == commands.end()) {
      throw Error(fmt::format("unrecognized command '{}'", decode_lossy(name)));
    }
    cli_.command = *found;
    Syntax syntax = syntax_of(cli_.command);
    std::ranges::copy(syntax.arguments, std::back_inserter(all_arguments_));
    std::ranges::copy_if(scope_.arguments, std::back_inserter(syntax.arguments), &Argument::global);
    scope_ = std::move(syntax);
  }

  Answer help(HelpLength length) const { return {render_help(program_, scope_, length)}; }

  Answer help_command() {
    if (!rest_.empty()) {
      if (const std::string& topic = take(); topic != "help") enter_command(topic);
    }
    if (!rest_.empty()) throw unexpected(rest_.front());
    return help(HelpLength::Long);
  }

  std::string program_;
  std::span<const std::string> rest_;
  Cli cli_;
  /// What may come next: the top level's arguments, then the command's with the global ones.
  Syntax scope_ = syntax_of(cli_);
  std::vector<Argument> all_arguments_ = scope_.arguments;
  std::vector<std::string> words_;
};

}  // namespace

std::variant<Cli, Answer> parse_command_line(std::span<const std::string> args) {
  Parser parser(args);
  try {
    return parser.parse();
  } catch (const Error& error) {
    throw Error(
        fmt::format("{}\n\n{}\n\nFor more information, try '--help'.", error, parser.usage()));
  }
}

}  // namespace tavrin::cli
