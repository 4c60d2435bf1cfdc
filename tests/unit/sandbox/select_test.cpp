/*
 * Checks how one workspace container is chosen from a list and what bringing it up then involves.
 * `match_selector` finds a container by a selector, `pick_workspace` settles on an active one or
 * says why it has none, and `plan_up` turns such a resolution into a step. The containers all come
 * from one helper, so the rows differ only in the fields under test.
 */
#include "sandbox/container/bring_up.h"
#include "sandbox/select/candidate.h"
#include "sandbox/select/resolve.h"
#include "support/support.h"

namespace tavrin::sandbox {
namespace {

// The ids have 64 characters and differ only in the last, so a run of up to 63 `a`s is a prefix of
// them all; the ambiguous cases rest on this.
WorkspaceContainer container(char digit, std::optional<std::string> managed_name = {},
                             bool ours = false) {
  return {.id = std::string(63, 'a') + digit,
          .name = std::string("box") + digit,
          .image = "",
          .managed_name = std::move(managed_name),
          .tavrin_created = ours,
          .state = ContainerState::Exited};
}

TEST(Candidate, IsDescribedByItsLabelOrItsShortId) {
  EXPECT_EQ(describe_candidate(container('1')), "aaaaaaaaaaaa  (box1, exited, -)");
  // A managed name that merely repeats the id counts as no label, so the id's first 12 characters
  // are shown.
  EXPECT_EQ(describe_candidate(container('1', std::string(63, 'a') + '1')),
            "aaaaaaaaaaaa  (box1, exited, -)");
  EXPECT_EQ(describe_candidate(container('1', " web ")), "web  (box1, exited, -)");
  // A blank label falls back to the whole id here, not to the short one.
  EXPECT_EQ(container_label(container('1', " ")), container('1').id);
}

TEST(Selector, MatchesANameAnIdOrALongEnoughPrefix) {
  const std::vector candidates{container('1', " web "), container('2', "api")};
  EXPECT_EQ(match_selector(candidates, "web").name, "box1");
  EXPECT_EQ(match_selector(candidates, candidates[1].id).name, "box2");
  const std::string prefix(12, 'a');
  EXPECT_THAT(test::error_of([&] { return match_selector(candidates, prefix); }),
              testing::HasSubstr("\n  - " + candidates[0].id + "  (box1, exited)"));
  EXPECT_EQ(match_selector(candidates, prefix + std::string(51, 'a') + "2").name, "box2");
  // The empty selector does not count as a prefix of everything, case matters, the selector is not
  // trimmed although the name is, and 11 characters are one too few for a prefix.
  for (const std::string selector : {"", "Web", " web", "aaaaaaaaaaa"}) {
    EXPECT_THAT(test::error_of([&] { return match_selector(candidates, selector); }),
                testing::HasSubstr(fmt::format("no container matches `{}`", selector)));
  }
}

TEST(Resolution, PrefersTheBlessedThenOurOnlyContainer) {
  using enum WorkspaceResolution::Kind;
  const auto ours = container('2', {}, true);
  const std::string twelve(12, 'a');
  struct Case {
    std::vector<WorkspaceContainer> listed;
    std::optional<std::string> blessed;
    WorkspaceResolution::Kind kind;
    std::optional<std::string> active;
  };
  // A blessed prefix that fits two containers gives NeedsBless even though only one is ours; a
  // blessed value that matches nothing, such as "gone" or 11 characters, is passed over for our
  // only container.
  const Case cases[] = {
      {{}, {}, NoContainers, {}},
      {{container('1'), ours, container('3')}, {}, OnlyOne, "box2"},
      {{container('1')}, {}, NeedsBless, {}},
      {{ours, container('3', {}, true)}, {}, NeedsBless, {}},
      {{container('1', " web "), ours}, "web", Blessed, "box1"},
      {{container('1'), ours}, twelve, NeedsBless, {}},
      {{container('1'), ours}, "gone", OnlyOne, "box2"},
      {{container('1'), ours}, twelve.substr(1), OnlyOne, "box2"},
  };
  for (const Case& each : cases) {
    const auto [kind, active, candidates] = pick_workspace(each.listed, each.blessed);
    EXPECT_EQ(kind, each.kind) << each.blessed.value_or("-");
    EXPECT_EQ(active ? std::optional(active->name) : std::nullopt, each.active);
    EXPECT_EQ(candidates.size(), each.listed.size());
  }
}

TEST(UpPlan, ReusesTheActiveCreatesForNoneAndNeverAdopts) {
  using enum UpStep;
  auto running = container('1');
  running.state = ContainerState::Running;
  const WorkspaceResolution::Kind any = WorkspaceResolution::Kind::Blessed;
  struct Case {
    WorkspaceResolution found;
    bool start, up;
    UpStep step;
    std::optional<std::string_view> withheld;
  };
  // The kind is the same in each row, so the step follows from the active container and the
  // candidates. A verb is withheld only where the step needs it: an exited container with just
  // `up` allowed is still Reuse, but lacks "start".
  const Case cases[] = {
      {{any, running, {running}}, false, false, Reuse, {}},
      {{any, container('1'), {container('1')}}, true, false, Reuse, {}},
      {{any, container('1'), {container('1')}}, false, true, Reuse, "start"},
      {{any, {}, {}}, false, true, Create, {}},
      {{any, {}, {}}, true, false, Create, "up"},
      {{any, {}, {container('1')}}, false, false, Choose, {}},
  };
  for (const Case& each : cases) {
    const UpPlan plan = plan_up(each.found, {.start = each.start, .up = each.up});
    EXPECT_EQ(plan.step, each.step);
    EXPECT_EQ(plan.withheld_verb, each.withheld);
  }
}

}  // namespace
}  // namespace tavrin::sandbox
