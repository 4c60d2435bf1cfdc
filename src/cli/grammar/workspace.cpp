/*
 * Describes the command-line grammar of five workspace commands as data. Each overload of
 * `syntax_of` is chosen by the type of its options struct and returns a name, a help text and a
 * list of arguments. An argument holds the address of the member it fills, not a value, so
 * `options` must stay alive and in place for as long as the returned `Syntax` is used. Defaults
 * are absent here because they are the initial values of those members.
 */
#include "cli/grammar/syntax.h"

namespace tavrin::cli {

Syntax syntax_of(Up& options) {
  return {
      .name = "up",
      .about =
          "Ensure the user's devcontainer is running on the configured container host. Idempotent: "
          "re-running on the same principal returns the same container. Requires a valid SSH user "
          "cert from `tavrin login`",
      .arguments =
          {
              {.name = "--json",
               .target = &options.json,
               .help = "Print result as JSON instead of human-readable text"},
          },
  };
}

Syntax syntax_of(Down& options) {
  return {
      .name = "down",
      .about =
          "Stop the user's devcontainer without removing it. The writable layer (workspace + "
          "edits) is preserved; the next `tavrin up` resumes via `docker start`",
      .arguments =
          {
              {.name = "--json", .target = &options.json},
          },
  };
}

// Nothing in this description makes `--yes` mandatory. The rule in its help text depends on
// whether stdin is a terminal, which is known only when the command runs.
Syntax syntax_of(Destroy& options) {
  return {
      .name = "destroy",
      .about =
          "Stop and remove the user's devcontainer (`docker rm -f`). The next `tavrin up` will "
          "create a fresh one",
      .arguments =
          {
              {.name = "--json", .target = &options.json},
              {.name = "--yes",
               .short_name = "-y",
               .target = &options.yes,
               .help = "Skip the confirmation prompt. Required when stdin is not a TTY (scripts, "
                       "the menubar's child process) and whenever `--json` is passed"},
          },
  };
}

Syntax syntax_of(Status& options) {
  return {
      .name = "status",
      .about =
          "Print the user's devcontainer state (or \"no container\") without changing anything",
      .arguments =
          {
              {.name = "--json", .target = &options.json},
          },
  };
}

// The strings in `conflicts` repeat the `name` of another argument, so renaming one means changing
// both. Each pair is declared once, on the later argument: `--show` names SELECTOR, and `--clear`
// names both arguments before it, which covers all three pairs.
Syntax syntax_of(Bless& options) {
  return {
      .name = "bless",
      .about =
          "Choose the active workspace (the \"blessed\" container) the operate verbs target. With "
          "no argument, blesses the sole candidate or, on a terminal, prompts a numbered choice. "
          "Pass a workspace id or container id (prefix ok) to bless it directly",
      .arguments =
          {
              {.name = "SELECTOR",
               .target = &options.selector,
               .help = "Workspace id or container id to bless. Omit to pick interactively or adopt "
                       "the sole candidate"},
              {.name = "--show",
               .target = &options.show,
               .conflicts = {"SELECTOR"},
               .help = "Print the current active workspace and exit"},
              {.name = "--clear",
               .target = &options.clear,
               .conflicts = {"SELECTOR", "--show"},
               .help = "Clear the active workspace and exit"},
          },
  };
}

}  // namespace tavrin::cli
