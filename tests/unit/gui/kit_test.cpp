/*
 * Runs the kit's widgets in a Rig, which feeds them keys, clicks and scrolling and tells which
 * texts were drawn and where. The Form fixture notes in `done` what fired, in order, while the
 * last test looks at the pixels themselves.
 */
#include <gmock/gmock.h>

#include "gui/kit/containers.h"
#include "gui/kit/label.h"
#include "gui/kit/text_field.h"
#include "gui/kit/widgets.h"
#include "gui/rig.h"

namespace tavrin::gui {
namespace {

using test::Rig;
using testing::ElementsAre;

class Form : public testing::Test {
 protected:
  void paste_into(std::string_view field) {
    rig.click(field, MouseButton::Secondary);
    rig.click("Paste");
  }

  void draw(Ui& ui) {
    if (text_field(ui, {"first", "first hint"}, first)) done.emplace_back("first");
    text_field(ui, {"second", "second hint"}, second);
    if (outline_button(ui, "Go", {80, 30}).clicked) done.emplace_back("go");
    // Asked last, so it gets Enter only when no focused field or button took it: at first nothing
    // has the focus, and "enter" is noted.
    if (ui.take_key(Key::Enter)) done.emplace_back("enter");
  }

  std::string first;
  std::string second = "old";
  std::vector<std::string> done;
  Rig rig{{{300, 200}}, [this](Ui& ui) { draw(ui); }};
};

TEST_F(Form, TheKeyboardReachesEverything) {
  rig.press({Key::Enter});
  rig.press({Key::Tab});
  rig.type("ab");
  rig.press({Key::Backspace});
  rig.press({Key::Tab});
  rig.type("new");
  // Focus moves on to the button, so the typed "lost" reaches no field and Enter presses Go.
  rig.press({Key::Tab});
  rig.type("lost");
  rig.press({Key::Enter});
  rig.click("a");
  rig.press({Key::Enter});
  EXPECT_EQ(first, "a");
  EXPECT_EQ(second, "new");
  EXPECT_THAT(done, ElementsAre("enter", "go", "first"));
}

TEST_F(Form, PastingReplacesTheSelectionAndLeavesTheCursorAfterIt) {
  paste_into("old");
  EXPECT_EQ(second, "old");
  rig.press({Key::Escape});
  EXPECT_FALSE(rig.shows("Paste"));

  // Each of the two line-break characters becomes a blank, since the field has one line.
  rig.clipboard = "a\r\nb";
  paste_into("old");
  rig.type("!");
  EXPECT_EQ(second, "a  b!");

  rig.click("first hint");
  rig.type("éé345z");
  rig.press({Key::Left});
  // From before the "z", three steps select "345". Each é is two bytes long but moves as one
  // character. Pasting then gives "éé", "a  b", the typed "!" and "z".
  for (int i = 0; i < 3; ++i) rig.press({.key = Key::Left, .shift = true});
  paste_into("éé345z");
  rig.type("!");
  EXPECT_EQ(first, "ééa  b!z");
}

TEST(Paragraph, WrapsAtBlanksAcrossSpansAndInsideLongWords) {
  const Rig rig({{90, 200}}, [](Ui& ui) {
    paragraph(ui, {{"one two "}, {"three", TextStyle::Strong}, {"s\n\nWWWWWWWW"}});
  });
  EXPECT_THAT(rig.texts(), ElementsAre("one two", "three", "s", "WWWWWW", "WW"));
  // Spans join without a blank: "three" and "s" form one word on one line.
  EXPECT_EQ(rig.place_of("three").y, rig.place_of("s").y);
}

TEST(ScrollArea, FollowsItsEndUntilTheUserScrollsAway) {
  int lines = 30;
  Rig rig({{200, 100}}, [&](Ui& ui) {
    scroll_area(ui, "log", ui.area(), {}, Scroll::FollowEnd, [&](Ui& column) {
      for (int line = 1; line <= lines; ++line) label(column, std::to_string(line));
    });
  });
  lines = 40;
  rig.update();
  EXPECT_NEAR(rig.place_of("40").bottom(), 100, 1);

  rig.hover("40");
  rig.canvas().scroll(2);
  rig.update();
  const float place = rig.place_of("40").y;
  EXPECT_GT(place, 100);
  lines = 50;
  rig.update();
  EXPECT_EQ(rig.place_of("40").y, place);
}

TEST(Rasteriser, CoversEachPixelOfATranslucentShapeOnce) {
  Rig rig({{40, 40}, 1.5F}, [](Ui& ui) { ui.painter().fill({-10, 4, 40, 32}, {0, 0, 0, 128}, 6); });
  const Bitmap& pixels = rig.pixels();
  for (int y = 7; y < 53; ++y) {
    // At scale 1.5 the shape ends at x = 45, and its corners of radius 9 begin at 36, where the
    // loop stops. Half-transparent black over white gives 127; a pixel covered twice would be
    // darker.
    for (int x = 0; x < 36; ++x) ASSERT_EQ(pixels.at(x, y).red, 127) << x << ", " << y;
  }
  EXPECT_EQ(pixels.at(46, 30), white);
  rig.update();
  // The second update drew the same picture, so there is nothing to render.
  EXPECT_FALSE(rig.canvas().render());
}

}  // namespace
}  // namespace tavrin::gui
