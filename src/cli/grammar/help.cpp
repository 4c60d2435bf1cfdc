#include "cli/grammar/help.h"

#include <algorithm>

#include "base/text.h"
#include "cli/grammar/values.h"

namespace tavrin::cli {
namespace {

struct Row {
  std::string label;
  std::string text;
};

std::string paragraphs(std::string_view first, std::string_view details, HelpLength length) {
  if (length == HelpLength::Short || details.empty()) return std::string(first);
  return fmt::format("{}.\n\n{}", first, details);
}

std::string spelling(const Argument& argument) {
  if (argument.is_flag()) return std::string(argument.name);
  if (!argument.is_positional()) return fmt::format("{} <{}>", argument.name, argument.value_name);
  return fmt::format(fmt::runtime(argument.required ? "<{}>" : "[{}]"), argument.name);
}

Row row_of(const Argument& argument, HelpLength length) {
  std::string label = spelling(argument);
  if (!argument.is_positional()) {
    label.insert(0,
                 argument.short_name.empty() ? "    " : fmt::format("{}, ", argument.short_name));
  }
  return {label, fmt::format("{} {}", paragraphs(argument.help, argument.details, length),
                             describe_values(argument.target))};
}

/// Texts are not wrapped: a terminal does that at its own width.
std::string section(std::string_view title, const std::vector<Row>& rows) {
  if (rows.empty()) return "";
  std::size_t width = 0;
  for (const Row& row : rows) width = std::max(width, row.label.size());
  std::string text = fmt::format("\n{}:\n", title);
  for (const Row& row : rows) {
    std::string_view label = row.label;
    for (const std::string_view line : split(row.text, '\n')) {
      text.append(trim_end(fmt::format("  {:<{}}  {}", label, width, line))) += '\n';
      label = "";
    }
  }
  return text;
}

std::vector<Row> command_rows() {
  std::vector<Row> rows;
  for (CliCommand& command : all_commands()) {
    const Syntax syntax = syntax_of(command);
    rows.push_back({std::string(syntax.name), std::string(syntax.about)});
  }
  rows.push_back({"help", "Print this message or the help of the given command"});
  return rows;
}

}  // namespace

std::string render_usage(std::string_view program, const Syntax& syntax) {
  if (syntax.name.empty()) return fmt::format("Usage: {} [OPTIONS] [COMMAND]", program);
  std::string usage = fmt::format("Usage: {} {} [OPTIONS]", program, syntax.name);
  for (const Argument& argument : syntax.arguments) {
    if (argument.required || argument.is_positional()) usage += ' ' + spelling(argument);
  }
  return usage;
}

std::string render_help(std::string_view program, const Syntax& syntax, HelpLength length) {
  const bool is_top_level = syntax.name.empty();
  std::vector<Row> positionals;
  std::vector<Row> options;
  for (const Argument& argument : syntax.arguments) {
    if (argument.hidden) continue;
    (argument.is_positional() ? positionals : options).push_back(row_of(argument, length));
  }
  options.push_back({"-h, --help", "Print help"});
  if (is_top_level) options.push_back({"-V, --version", "Print version"});
  return fmt::format(
      "{}\n\n{}\n{}{}", paragraphs(syntax.about, syntax.details, length),
      render_usage(program, syntax),
      is_top_level ? section("Commands", command_rows()) : section("Arguments", positionals),
      section("Options", options));
}

}  // namespace tavrin::cli
