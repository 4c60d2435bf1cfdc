#include "cli/grammar/syntax.h"

namespace tavrin::cli {

Syntax syntax_of(Menubar& options) {
  return {
      .name = "menubar",
      .about =
          "Run the menubar: the main window for sandbox status and actions, raised from the tray "
          "icon and laid out after the design mock-up. It is made for Windows; on Linux, where "
          "it serves development, it draws its own tray icon and menu rather than link GTK or "
          "libxdo. This is what `tavrin` runs when no command is given",
      .arguments =
          {
              {.name = "--theme",
               .value_name = "THEME",
               .target = &options.theme,
               .help = "Appearance mode. `system` follows the OS and live-switches when the user "
                       "toggles light/dark; `light` / `dark` pin the mode for this process (debug "
                       "/ screenshot aid — there is no user-facing in-app switcher)"},
              {.name = "--at-login",
               .target = &options.at_login,
               .help =
                   "Started by the OS at login rather than by the user. Suppresses the "
                   "first-launch setup wizard, which would otherwise pop up at every login on an "
                   "unenrolled machine. Nothing else differs — restoring a workspace you left "
                   "running happens on any launch. This is the argument in the login item that "
                   "`tavrin::autostart` writes; passing it by hand reproduces a login launch"},
          },
  };
}

Syntax syntax_of(Wizard& options) {
  return {
      .name = "wizard",
      .about =
          "Setup wizard window (Welcome → Connect → Done). A single persistent window the "
          "menubar's \"Set Up Connector\" launches as its own process; on macOS it runs dockless. "
          "The window itself is cross-platform and runs wherever the GUI toolkit does",
      .arguments =
          {
              {.name = "--theme",
               .value_name = "THEME",
               .target = &options.theme,
               .help =
                   "Appearance mode. Same semantics as `tavrin menubar --theme`. When the menubar "
                   "spawns the wizard it forwards its own theme so the surfaces stay in sync"},
          },
  };
}

Syntax syntax_of(ConnectClaude& options) {
  return {
      .name = "connect-claude",
      .about =
          "Connect Claude assistant window (Step 1 → Step 2 → Step 3 → Done). Always-on-top, "
          "step-by-step walkthrough for connecting Claude Code Desktop to the user's sandbox via "
          "the `tavrin-59` SSH alias. Launched as its own process from the menubar's \"Connect "
          "Claude\" CTA so it survives focus loss when the user clicks into Claude Code to follow "
          "the steps",
      .arguments =
          {
              {.name = "--theme",
               .value_name = "THEME",
               .target = &options.theme,
               .help = "Appearance mode. Same semantics as `tavrin wizard --theme`"},
          },
  };
}

Syntax syntax_of(SetupCodex& options) {
  return {
      .name = "setup-codex",
      .about =
          "Codex setup window (Install → Sign in → Done). Installs the Codex CLI inside the user's "
          "sandbox via `ssh tavrin-59 -- 'curl … | sh'`, then walks them through the `codex login "
          "--device-auth` flow (browser-side device-auth, no localhost callback to forward). "
          "Cross-platform, on the same GUI toolkit as the wizard",
      .arguments =
          {
              {.name = "--theme",
               .value_name = "THEME",
               .target = &options.theme,
               .help = "Appearance mode. Same semantics as `tavrin wizard --theme`"},
              {.name = "--in-codex",
               .target = &options.in_codex,
               .help =
                   "Skip Install + Login and open the window directly on the in-Codex connection "
                   "steps. The menubar's Codex chip passes this when the codex-login probe already "
                   "reports signed-in, so returning users see the steps as a persistent on-top "
                   "reference instead of paying for a redundant install pass"},
          },
  };
}

Syntax syntax_of(CheckCodex&) {
  return {
      .name = "check-codex",
      .about =
          "Check whether Codex is signed in inside the user's sandbox. Runs `codex login status` "
          "in the container via a direct stub `exec_pipe` (no `tavrin bridge` needed) and matches "
          "its combined output against the substring `\"Logged in\"` (case sensitive — `\"Not "
          "logged in\"` uses a lowercase `l` and so doesn't false-positive). Exit 0 on logged-in; "
          "non-zero on not-logged-in *or* any preflight / bouncer / codex failure (same effective "
          "outcome for the menubar — user needs to set up)",
  };
}

}  // namespace tavrin::cli
