/*
 * Builds the two HTML pages that the browser gets at the end of a sign-in. Both go through
 * `render`, which puts the fields of a `Page` and the shared style sheet into one template. The
 * class in `card_attributes` selects the accent colour and the mark. Styles are inline and there
 * is no script or image, so the markup refers to nothing that the short-lived loopback server
 * would have to deliver.
 */
#include "identity/sign_in/pages.h"

#include <string_view>

#include <fmt/format.h>

namespace tavrin::identity {
namespace {

// Passed to `fmt::format` as an argument, not as part of the format string, so its braces need no
// doubling. The failure cross is two bars of 24 by 3 pixels at left 16 and top 26.5, so both
// centre on 28, 28, the middle of the 56-pixel badge, and turn 45 degrees either way.
constexpr std::string_view style = R"(
:root { --page: #f7f7f8; --surface: #ffffff; --border: #e4e4e7; --text: #18181b; --muted: #71717a; }
.success { --accent: #3b82f6; }
.failure { --accent: #ef4444; }
@media (prefers-color-scheme: dark) {
  :root { --page: #0b0b0d; --surface: #161618; --border: #2a2a2e; --text: #f4f4f5; --muted: #a1a1aa; }
  .success { --accent: #60a5fa; }
  .failure { --accent: #f87171; }
}
* { box-sizing: border-box; margin: 0; }
body { display: flex; align-items: center; justify-content: center; min-height: 100vh; padding: 24px;
  background: var(--page); color: var(--text); font: 15px/1.5 system-ui, sans-serif; }
main { width: 100%; max-width: 420px; padding: 40px 32px 24px; text-align: center;
  background: var(--surface); border: 1px solid var(--border); border-radius: 12px; }
h1 { margin: 20px 0 8px; font-size: 20px; font-weight: 600; }
p, footer { color: var(--muted); }
footer { margin-top: 28px; padding-top: 16px; border-top: 1px solid var(--border); font-size: 12px; }
.badge { position: relative; width: 56px; height: 56px; margin: 0 auto; animation: pop 240ms ease-out; }
.badge::before { content: ""; position: absolute; inset: 0; border-radius: 50%;
  background: var(--accent); opacity: .14; }
.mark { position: absolute; inset: 0; animation: fade 320ms 120ms backwards; }
.success .mark::before { content: ""; position: absolute; left: 22px; top: 15px; width: 9px; height: 18px;
  border: solid var(--accent); border-width: 0 3px 3px 0; transform: rotate(45deg); }
.failure .mark::before, .failure .mark::after { content: ""; position: absolute; left: 16px; top: 26.5px;
  width: 24px; height: 3px; border-radius: 2px; background: var(--accent); transform: rotate(45deg); }
.failure .mark::after { transform: rotate(-45deg); }
@keyframes pop { from { transform: scale(.6); opacity: 0; } }
@keyframes fade { from { opacity: 0; } }
@media (prefers-reduced-motion: reduce) { .badge, .mark { animation: none; } }
)";

struct Page {
  std::string_view title;
  // Seconds until the page gives way to `about:blank`: 2 renders as `content="2;
  // url=about:blank"`.
  int seconds_shown;
  std::string_view card_attributes;
  std::string_view heading;
  std::string_view paragraph;
};

// The arguments fill the six placeholders by position, so the two must keep the same order.
// Nothing is escaped, which lets the attributes and entities in the fields work; text from outside
// would have to be escaped first.
std::string render(const Page& page) {
  return fmt::format(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{} — quandel</title>
<meta http-equiv="refresh" content="{}; url=about:blank">
<style>{}</style>
</head>
<body>
<main {}>
<div class="badge" aria-hidden="true"><div class="mark"></div></div>
<h1>{}</h1>
<p>{}</p>
<footer><strong>quandel</strong> &middot; identity</footer>
</main>
</body>
</html>
)",
                     page.title, page.seconds_shown, style, page.card_attributes, page.heading,
                     page.paragraph);
}

}  // namespace

std::string success_page() {
  return render({.title = "Signed in",
                 .seconds_shown = 2,
                 .card_attributes = R"(class="success" role="status" aria-live="polite")",
                 .heading = "You&rsquo;re signed in",
                 .paragraph = "You can close this tab and return to your editor."});
}

// `assertive` has a screen reader announce this at once, where the success page's `polite` waits
// its turn. The page names no cause and leaves that to the terminal.
std::string failure_page() {
  return render({.title = "Sign-in failed",
                 .seconds_shown = 3,
                 .card_attributes = R"(class="failure" role="alert" aria-live="assertive")",
                 .heading = "Sign-in did not complete",
                 .paragraph = "Return to your terminal &mdash; the details are there. You can "
                              "close this tab."});
}

}  // namespace tavrin::identity
