#include <gtest/gtest.h>

#include "toolkit_fixture.h"

namespace textui_test {
namespace {

using testing_support::AttrAt;
using testing_support::AttrRun;
using testing_support::TextAt;

constexpr int16_t kNormal = 71, kHighlight = 26;

// The file list's grid: 14 rows × 5 columns, gap 2, 12-character names, at (8, 6).
struct GridArgs {
  int16_t current = 1, top = 1, count = 20, rows = 14, columns = 5, gap = 2, row = 8, column = 6;
  int16_t result = -999;
};

std::vector<std::string> TwelveWide(int n) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) {
    char buf[32];
    snprintf(buf, sizeof buf, "PIC%05d.GIF", i % 100000);
    names.push_back(buf);
  }
  return names;
}

void RunGrid(Toolkit& kit, const std::vector<std::string>& items, GridArgs& a) {
  textui::GridPickCall call{.items = items,
                            .count = a.count,
                            .current = a.current,
                            .top = a.top,
                            .normalColour = kNormal,
                            .highlightColour = kHighlight,
                            .rows = a.rows,
                            .columns = a.columns,
                            .gap = a.gap,
                            .row = a.row,
                            .column = a.column,
                            .result = a.result};
  kit.pickers.GridPick(call);
  a.current = call.current, a.top = call.top, a.result = call.result, a.row = call.row, a.column = call.column;
}

// The item number drawn in the cell (row i, grid column j), 0 for a blank cell.
int ItemInCell(const Toolkit& kit, const GridArgs& a, int i, int j) {
  const std::string text = TextAt(kit.pc, a.row + i, a.column + j * 14, 12);
  if (text == std::string(12, ' ')) return 0;
  return std::stoi(text.substr(3, 5));
}

TEST(GridPick, LaysOutItemsColumnMajorWithBlankCellsAfterTheLast) {
  for (const char* profile : {"svga", "cga", "mda", "hercules"}) {
    SCOPED_TRACE(profile);
    Toolkit kit(Toolkit::Adapter(profile));
    const auto items = TwelveWide(20);
    kit.screen.DetectDisplay();
    kit.screen.FillBox(8, 1, 21, 80, 0x1F, '.');  // a background to see what is written
    GridArgs a;
    a.current = 16;
    kit.Type({kEsc});
    RunGrid(kit, items, a);
    EXPECT_EQ(a.result, 27);
    for (int j = 0; j < 5; ++j) {
      for (int i = 0; i < 14; ++i) {
        SCOPED_TRACE(testing::Message() << "cell " << i << "," << j);
        const int k = 1 + j * 14 + i;
        EXPECT_EQ(ItemInCell(kit, a, i, j), k <= 20 ? k : 0);
        EXPECT_TRUE(AttrRun(kit.pc, 8 + i, 6 + j * 14, 12, k == 16 ? kHighlight : kNormal));
      }
    }
    // The gap columns and the cells beside the grid are never written.
    for (int i = 0; i < 14; ++i) {
      for (int col : {5, 18, 19, 32, 33, 46, 47, 60, 61, 74}) {
        ASSERT_EQ(TextAt(kit.pc, 8 + i, col, 1), ".") << "row " << 8 + i << " column " << col;
        ASSERT_EQ(AttrAt(kit.pc, 8 + i, col), 0x1F);
      }
    }
    EXPECT_EQ(kit.pc.mouse.HideCounter(), 0);
  }
}

struct KeyCase {
  const char* name;
  GridArgs in;
  std::vector<Keystroke> keys;
  int16_t result, current, top;
};

TEST(GridPick, KeysMoveTheBarByItemsAndGridColumns) {
  // clang-format off
  const std::vector<KeyCase> cases = {
      {"Enter returns 13", {}, {kEnter}, 13, 1, 1},
      {"letter returns its code", {}, {Char('x')}, 120, 1, 1},
      {"PgDn returns -81 with top as adjusted", {.current = 60, .top = 61, .count = 200}, {kPgDn}, -81, 60, 57},
      {"PgUp returns -73", {}, {kPgUp}, -73, 1, 1},
      {"Home returns -71", {.current = 5}, {kHome}, -71, 5, 1},
      {"End returns -79", {}, {kEnd}, -79, 1, 1},
      {"F1 returns -59", {}, {kF1}, -59, 1, 1},
      {"char 0 scan 0 returns 0", {}, {Ext(0)}, 0, 1, 1},
      {"Down", {}, {kDown, kDown, kEnter}, 13, 3, 1},
      {"Down on the last item stays", {.current = 20}, {kDown, kEnter}, 13, 20, 1},
      {"Up on item 1 stays", {}, {kUp, kEnter}, 13, 1, 1},
      {"Down off a full page scrolls one grid column",
       {.current = 70, .count = 100}, {kDown, kEnter}, 13, 71, 15},
      {"Up off the page scrolls back one grid column",
       {.current = 15, .top = 15, .count = 100}, {kUp, kEnter}, 13, 14, 1},
      {"Right moves one grid column", {.current = 2}, {kRight, kEnter}, 13, 16, 1},
      {"Right near the end goes to the last item", {.current = 10}, {kRight, kEnter}, 13, 20, 1},
      {"Right off the page scrolls", {.current = 60, .count = 100}, {kRight, kEnter}, 13, 74, 15},
      {"Left moves one grid column", {.current = 18}, {kLeft, kEnter}, 13, 4, 1},
      {"Left in the list's first grid column goes to item 1",
       {.current = 16, .top = 15, .count = 100}, {kLeft, kLeft, kEnter}, 13, 1, 1},
      {"Left off the page scrolls back", {.current = 20, .top = 15, .count = 100}, {kLeft, kEnter}, 13, 6, 1},
      {"top is moved to its grid column's first item", {.current = 60, .top = 61, .count = 100}, {kEnter}, 13, 60, 57},
      {"mode menu: one column never scrolls; Right goes to the last",
       {.current = 2, .count = 6, .rows = 6, .columns = 1, .gap = 1}, {kRight, kEnter}, 13, 6, 1},
      {"mode menu: Left goes to the first",
       {.current = 5, .count = 6, .rows = 6, .columns = 1, .gap = 1}, {kLeft, kEnter}, 13, 1, 1},
      {"mode menu: Down at the last entry stays",
       {.current = 6, .count = 6, .rows = 6, .columns = 1, .gap = 1}, {kDown, kEnter}, 13, 6, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Toolkit kit;
    const auto items = TwelveWide(c.in.count);
    GridArgs a = c.in;
    kit.Type(c.keys);
    RunGrid(kit, items, a);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(a.current, c.current);
    EXPECT_EQ(a.top, c.top);
    EXPECT_EQ(a.row, c.in.row);
    EXPECT_EQ(a.column, c.in.column);
    // The page shows top in its first cell and the bar on current.
    EXPECT_EQ(ItemInCell(kit, a, 0, 0), a.top);
    const int offset = a.current - a.top;
    if (offset >= 0 && offset < a.rows * a.columns) {
      EXPECT_EQ(AttrAt(kit.pc, a.row + offset % a.rows, a.column + offset / a.rows * 14), kHighlight);
    }
  }
}

TEST(GridPick, RedrawsOnlyAfterAChange) {
  // A mark put into the first cell survives keys that change nothing.
  struct Case {
    Keystroke key;
    int16_t current;
    bool changes;
  };
  for (const Case& c : {Case{kUp, 1, false}, Case{kLeft, 1, false}, Case{kDown, 3, false}, Case{kRight, 3, false},
                        Case{kDown, 2, true}, Case{kRight, 2, true}}) {
    const Keystroke key = c.key;
    const bool changes = c.changes;
    Toolkit kit;
    const auto items = TwelveWide(3);
    GridArgs a{.current = c.current, .count = 3};
    kit.host.Then([&](machine::Pc& pc) { pc.memory.Write8(0xB800, uint16_t(7 * 160 + 5 * 2), '#'); });
    kit.Type({key, kEsc});
    RunGrid(kit, items, a);
    EXPECT_EQ(TextAt(kit.pc, 8, 6, 1), changes ? "P" : "#") << int(key.scan) << " on " << c.current;
  }
}

struct MouseCase {
  const char* name;
  int16_t count, current;
  int pointerRow, pointerColumn;
  uint16_t buttons;
  int16_t result, finalCurrent;
};

TEST(GridPick, MouseButtonsOnAndOffTheItems) {
  const std::vector<MouseCase> cases = {
      {"left in the gap returns 1000", 20, 1, 9, 18, machine::kButtonLeft, 1000, 1},
      {"left in the second gap column", 20, 1, 9, 19, machine::kButtonLeft, 1000, 1},
      {"left beside the grid", 20, 1, 9, 5, machine::kButtonLeft, 1000, 1},
      {"left right of the last grid column", 20, 1, 9, 74, machine::kButtonLeft, 1000, 1},
      {"left above the grid", 20, 1, 7, 10, machine::kButtonLeft, 1000, 1},
      {"left below the grid", 20, 1, 22, 10, machine::kButtonLeft, 1000, 1},
      {"right on an item is no selection", 20, 1, 10, 20, machine::kButtonRight, 1001, 1},
      {"middle anywhere", 20, 1, 2, 2, machine::kButtonMiddle, 1002, 1},
      {"left on an item moves the bar", 20, 1, 10, 31, machine::kButtonLeft, 27, 17},
      {"left on the last cell of a grid column", 70, 1, 21, 73, machine::kButtonLeft, 27, 70},
      {"left on a blank cell moves the bar to the last item", 20, 1, 12, 40, machine::kButtonLeft, 27, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Toolkit kit;
    const auto items = TwelveWide(c.count);
    GridArgs a{.current = c.current, .count = c.count};
    kit.Wait(20);
    kit.Pointer(c.pointerRow, c.pointerColumn, c.buttons);
    kit.Type({kEsc});
    RunGrid(kit, items, a);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(a.current, c.finalCurrent);
    if (c.result >= 1000) {
      EXPECT_EQ(a.row, c.pointerRow);
      EXPECT_EQ(a.column, c.pointerColumn);
    } else {
      EXPECT_EQ(a.row, 8);
      EXPECT_EQ(a.column, 6);
    }
  }
}

TEST(GridPick, DoubleClickOnABlankCellChoosesTheLastItem) {
  for (int16_t start : std::initializer_list<int16_t>{1, 20}) {
    SCOPED_TRACE(start);
    Toolkit kit;
    const auto items = TwelveWide(20);
    GridArgs a{.current = start, .count = 20};
    kit.Wait(20);
    kit.Pointer(15, 50, machine::kButtonLeft);
    kit.Pointer(15, 50, 0);
    kit.Wait(3);
    kit.Pointer(16, 52, machine::kButtonLeft);
    RunGrid(kit, items, a);
    EXPECT_EQ(a.result, 1003);
    EXPECT_EQ(a.current, 20);
    EXPECT_EQ(a.row, 8);
  }
}

TEST(GridPick, DraggingMovesTheBarFromCellToCell) {
  Toolkit kit;
  const auto items = TwelveWide(40);
  GridArgs a{.count = 40};
  kit.Wait(20);
  kit.Pointer(8, 6, machine::kButtonLeft);
  kit.Wait(1);
  kit.Pointer(9, 22, machine::kButtonLeft);  // item 16
  kit.host.Then([&](machine::Pc&) { EXPECT_EQ(AttrAt(kit.pc, 9, 20), kHighlight); });
  kit.Wait(1);
  kit.Pointer(11, 36, machine::kButtonLeft);  // item 32
  kit.Type({kEsc});
  RunGrid(kit, items, a);
  EXPECT_EQ(a.result, 27);
  EXPECT_EQ(a.current, 32);
  EXPECT_EQ(AttrAt(kit.pc, 9, 20), kNormal);
}

TEST(GridPick, ValuesTheCallersNeverPassStaySafe) {
  struct Case {
    const char* name;
    int items;
    GridArgs in;
  };
  const std::vector<Case> cases = {
      {"count beyond the items", 5, {.count = 300}},
      {"count 0", 5, {.count = 0}},
      {"negative count", 5, {.count = -2}},
      {"count 0 with top below 1", 5, {.current = -3, .top = -20, .count = 0}},
      {"no items", 0, {.count = 10}},
      {"rows 0", 30, {.count = 30, .rows = 0}},
      {"columns 0", 30, {.count = 30, .columns = 0}},
      {"negative gap", 30, {.count = 30, .gap = -5}},
      {"top beyond count", 30, {.current = 30, .top = 99, .count = 30}},
      {"top below 1", 30, {.current = 3, .top = -50, .count = 30}},
      {"current beyond count", 30, {.current = 500, .count = 30}},
      {"huge grid", 30, {.count = 30, .rows = 30000, .columns = 30000}},
      {"grid past the screen's edges", 30, {.count = 30, .row = 20, .column = 70}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Toolkit kit;
    const auto items = TwelveWide(c.items);
    const int usable = std::min<int>(c.in.count, c.items);
    GridArgs a = c.in;
    kit.Type({kDown, kRight, kRight, kDown, kLeft, kUp, kRight});
    kit.Wait(20);
    kit.Pointer(c.in.row, c.in.column, machine::kButtonLeft);
    kit.Type({kEsc});
    RunGrid(kit, items, a);
    if (usable < 1) {
      EXPECT_EQ(a.result, 1000);
      EXPECT_EQ(a.current, c.in.current);
      EXPECT_EQ(a.top, c.in.top);
    } else {
      EXPECT_EQ(a.result, 27);
      EXPECT_GE(a.current, 1);
      EXPECT_LE(a.current, usable);
      EXPECT_GE(a.top, 1);
      EXPECT_LE(a.top, usable);
    }
    // Nothing past row 25 of page 0.
    for (uint16_t off = 4000; off < 4096 + 320; off += 2) ASSERT_EQ(kit.pc.memory.Read16(0xB800, off), 0x0720) << off;
  }
}

TEST(GridPick, ShortItemsArePaddedAndLongOnesCutToTheFirstItemsWidth) {
  Toolkit kit;
  const std::vector<std::string> items = {"ABCD", "X", "LONGER_THAN_FOUR"};
  GridArgs a{.count = 3, .rows = 3, .columns = 1, .gap = 0, .row = 2, .column = 2};
  kit.screen.DetectDisplay();
  kit.screen.FillBox(2, 1, 4, 20, 0x1F, '.');
  kit.Type({kEsc});
  RunGrid(kit, items, a);
  EXPECT_EQ(TextAt(kit.pc, 2, 2, 5), "ABCD.");
  EXPECT_EQ(TextAt(kit.pc, 3, 2, 5), "X   .");
  EXPECT_EQ(TextAt(kit.pc, 4, 2, 5), "LONG.");
}

}  // namespace
}  // namespace textui_test
