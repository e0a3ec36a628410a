#include "textui/console.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit_fixture.h"

namespace {

using testing_support::AttrAt;
using testing_support::AttrRun;
using testing_support::TextAt;
using textui_test::Toolkit;

constexpr uint8_t kMarkAttr = 0x1E;

// Row 25 (and everything else) marked, so that what the console leaves shows.
void Mark(Toolkit& kit) { kit.screen.FillBox(1, 1, 25, kit.screen.Columns(), kMarkAttr, '#'); }

int BiosCursorRow(const machine::Pc& pc) { return pc.video.CursorRow(0) + 1; }

TEST(Console, TextColoursMakeTheAttribute) {
  struct Case {
    int foreground, background;
    uint8_t attribute;
  };
  const Case cases[] = {{4, 3, 0x34}, {12, 3, 0x3C}, {15, 7, 0x7F}, {0, 0, 0x00}, {7, 9, 0x17}, {31, 1, 0x1F}};
  for (const Case& c : cases) {
    Toolkit kit;
    textui::Console console(kit.screen);
    console.SetTextColours(c.foreground, c.background);
    EXPECT_EQ(console.Attribute(), c.attribute) << c.foreground << " on " << c.background << ": never blinking";
  }
}

TEST(Console, ClearScreenBlanksRowsOneTo24AndHomesTheCursor) {
  for (const char* adapter : {"vga", "mda"}) {
    SCOPED_TRACE(adapter);
    Toolkit kit(Toolkit::Adapter(adapter));
    textui::Console console(kit.screen);
    Mark(kit);
    console.SetTextColours(12, 3);
    console.WriteLine("moves the cursor");
    console.ClearScreen();
    for (int row = 1; row <= 24; ++row) {
      EXPECT_EQ(TextAt(kit.pc, row, 1, 80), std::string(80, ' ')) << row;
      EXPECT_TRUE(AttrRun(kit.pc, row, 1, 80, 0x3C)) << row;
    }
    EXPECT_EQ(TextAt(kit.pc, 25, 1, 80), std::string(80, '#'));
    EXPECT_TRUE(AttrRun(kit.pc, 25, 1, 80, kMarkAttr));
    EXPECT_EQ(console.CursorRow(), 1);
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(BiosCursorRow(kit.pc), 1);
  }
}

// Each line goes at the cursor in the text colours and ends there: the rest
// of its row keeps what stood there, and the next line starts a row lower.
TEST(Console, LinesStandAtTheCursorOneRowEach) {
  Toolkit kit;
  textui::Console console(kit.screen);
  console.SetTextColours(12, 3);
  console.ClearScreen();
  kit.screen.PrintAt("the title box", 1, 1, 79);
  console.WriteLine("first");
  console.WriteLine("second line");
  console.WriteLine("");
  EXPECT_EQ(TextAt(kit.pc, 1, 1, 13), "firstitle box");
  EXPECT_TRUE(AttrRun(kit.pc, 1, 1, 5, 0x3C));
  EXPECT_EQ(AttrAt(kit.pc, 1, 6), 79);
  EXPECT_EQ(TextAt(kit.pc, 2, 1, 11), "second line");
  EXPECT_TRUE(AttrRun(kit.pc, 2, 1, 11, 0x3C));
  EXPECT_EQ(console.CursorRow(), 4);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(BiosCursorRow(kit.pc), 4);
  // A line longer than the row goes on at the start of the next.
  console.WriteLine(std::string(80, 'a') + "bcd");
  EXPECT_EQ(TextAt(kit.pc, 4, 80, 1), "a");
  EXPECT_EQ(TextAt(kit.pc, 5, 1, 4), "bcd ");
  EXPECT_EQ(console.CursorRow(), 6);
}

// Past row 24 rows 1 to 24 scroll up one; row 25, the message row, stays.
TEST(Console, ScrollingKeepsToRowsOneTo24) {
  struct Case {
    const char* adapter;
    int16_t mode;  // 0: the adapter's own
    int columns;
  };
  for (const Case& c : {Case{"vga", 0, 80}, Case{"vga", 1, 40}, Case{"mda", 0, 80}, Case{"cga", 0, 80}}) {
    SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.columns));
    Toolkit kit(Toolkit::Adapter(c.adapter));
    if (c.mode) kit.pc.video.SetTextMode(uint8_t(c.mode));
    ASSERT_EQ(kit.screen.Columns(), c.columns);
    textui::Console console(kit.screen);
    console.SetTextColours(12, 3);
    Mark(kit);
    console.ClearScreen();
    for (int i = 1; i <= 30; ++i) console.WriteLine("line " + std::to_string(i));
    // Line 30 ended past row 24: lines 8 to 30 on rows 1 to 23, row 24 blank.
    for (int row = 1; row <= 23; ++row) {
      const std::string text = "line " + std::to_string(row + 7);
      EXPECT_EQ(TextAt(kit.pc, row, 1, int(text.size()) + 1), text + " ") << row;
      EXPECT_TRUE(AttrRun(kit.pc, row, 1, c.columns, 0x3C)) << row;
    }
    EXPECT_EQ(TextAt(kit.pc, 24, 1, c.columns), std::string(size_t(c.columns), ' '));
    EXPECT_TRUE(AttrRun(kit.pc, 24, 1, c.columns, 0x3C));
    EXPECT_EQ(TextAt(kit.pc, 25, 1, c.columns), std::string(size_t(c.columns), '#'));
    EXPECT_TRUE(AttrRun(kit.pc, 25, 1, c.columns, kMarkAttr));
    EXPECT_EQ(console.CursorRow(), 24);
    EXPECT_EQ(BiosCursorRow(kit.pc), 24);
  }
}

}  // namespace
