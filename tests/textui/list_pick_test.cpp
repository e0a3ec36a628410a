#include <gtest/gtest.h>

#include "toolkit_fixture.h"

namespace textui_test {
namespace {

using testing_support::AttrAt;
using testing_support::TextAt;

constexpr int16_t kNormal = 71, kHighlight = 26;

struct ListArgs {
  int16_t current = 1, top = 1, count = 10, height = 14, row = 8, column = 10;
};

// Runs one ListPick call; the result code lands in args.count.
void RunList(Toolkit& kit, const std::vector<std::string>& items, ListArgs& a) {
  textui::ListPickCall call{.items = items,
                            .count = a.count,
                            .current = a.current,
                            .top = a.top,
                            .normalColour = kNormal,
                            .highlightColour = kHighlight,
                            .height = a.height,
                            .row = a.row,
                            .column = a.column};
  kit.pickers.ListPick(call);
  a.current = call.current, a.top = call.top, a.count = call.result, a.row = call.row, a.column = call.column;
}

// The items shown on the window's lines, as their numbers, and the line with the bar.
std::vector<int> ShownItems(const Toolkit& kit, int row, int column, int lines) {
  std::vector<int> shown;
  for (int i = 0; i < lines; ++i) {
    std::string text = TextAt(kit.pc, row + i, column, 7);
    shown.push_back(text.rfind("ITEM", 0) == 0 ? std::stoi(text.substr(4)) : 0);
  }
  return shown;
}

int BarLine(const Toolkit& kit, int row, int column, int lines) {
  int bar = -1;
  for (int i = 0; i < lines; ++i)
    if (AttrAt(kit.pc, row + i, column) == kHighlight) bar = i;
  return bar;
}

struct KeyCase {
  const char* name;
  ListArgs in;
  std::vector<Keystroke> keys;
  int16_t code, current, top;
  int firstShown;  // item on the window's first line at the end (0: not checked)
};

TEST(ListPick, KeysMoveTheBarAndReturnTheirCodes) {
  // clang-format off
  const std::vector<KeyCase> cases = {
      {"Enter returns 13", {}, {kEnter}, 13, 1, 1, 1},
      {"Esc returns 27", {}, {kEsc}, 27, 1, 1, 1},
      {"letter returns its code", {}, {Char('a')}, 97, 1, 1, 1},
      {"backspace returns 8", {}, {kBackspace}, 8, 1, 1, 1},
      {"char 0 scan 0 returns 0", {}, {Ext(0)}, 0, 1, 1, 1},
      {"F1 returns -59", {}, {kF1}, -59, 1, 1, 1},
      {"Left returns -75", {}, {kLeft}, -75, 1, 1, 1},
      {"Right returns -77", {}, {kRight}, -77, 1, 1, 1},
      {"Down moves the bar", {}, {kDown, kDown, kEnter}, 13, 3, 1, 1},
      {"Down on the last item stays", {.current = 10, .count = 10}, {kDown, kEnter}, 13, 10, 1, 1},
      {"Up on item 1 stays", {}, {kUp, kEnter}, 13, 1, 1, 1},
      {"Down off the window scrolls one line",
       {.current = 3, .count = 10, .height = 3}, {kDown, kEnter}, 13, 4, 2, 2},
      {"Up off the window scrolls one line",
       {.current = 5, .top = 5, .count = 10, .height = 3}, {kUp, kEnter}, 13, 4, 4, 4},
      {"current below top is raised to top", {.current = 1, .top = 5, .count = 20}, {kEnter}, 13, 5, 5, 5},
      {"current past the window is lowered to its last line",
       {.current = 9, .top = 2, .count = 20, .height = 3}, {kEnter}, 13, 4, 2, 2},
      {"End on 100 items", {.count = 100}, {kEnd, kEnter}, 13, 100, 87, 87},
      {"PgUp after End", {.count = 100}, {kEnd, kPgUp, kEnter}, 13, 86, 73, 73},
      {"PgUp with top 1 changes nothing", {.current = 3, .count = 100}, {kPgUp, kEnter}, 13, 3, 1, 1},
      {"PgUp by less than a page", {.current = 6, .top = 5, .count = 100}, {kPgUp, kEnter}, 13, 2, 1, 1},
      {"PgDn pages and keeps the bar's line", {.current = 3, .count = 30}, {kPgDn, kEnter}, 13, 17, 15, 15},
      {"PgDn near the end moves by the rest", {.current = 3, .count = 30}, {kPgDn, kPgDn, kEnter}, 13, 19, 17, 17},
      {"PgDn with last = count changes nothing", {.current = 20, .top = 17, .count = 30}, {kPgDn, kEnter}, 13, 20, 17, 17},
      {"short window: Home shows 1..6", {.current = 22, .top = 20, .count = 25}, {kHome, kEnter}, 13, 1, 1, 1},
      {"short window: End shows 20..25", {.current = 22, .top = 20, .count = 25}, {kHome, kEnd, kEnter}, 13, 25, 20, 20},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Toolkit kit;
    const auto items = Items(c.in.count);
    ListArgs a = c.in;
    kit.Type(c.keys);
    RunList(kit, items, a);
    EXPECT_EQ(a.count, c.code);
    EXPECT_EQ(a.current, c.current);
    EXPECT_EQ(a.top, c.top);
    EXPECT_EQ(a.row, c.in.row);
    EXPECT_EQ(a.column, c.in.column);
    const int lines = std::min(c.in.height, c.in.count);
    if (c.firstShown) {
      EXPECT_EQ(ShownItems(kit, a.row, a.column, 1)[0], c.firstShown);
    }
    EXPECT_EQ(BarLine(kit, a.row, a.column, lines), a.current - a.top);
  }
}

TEST(ListPick, ShortWindowKeepsItsLineCountForTheCall) {
  Toolkit kit;
  const auto items = Items(25);
  ListArgs a{.current = 20, .top = 20, .count = 25, .height = 14};
  kit.Type({kHome});
  kit.host.Then([&](machine::Pc&) { EXPECT_EQ(ShownItems(kit, 8, 10, 7), (std::vector<int>{1, 2, 3, 4, 5, 6, 0})); });
  kit.Type({kEnd});
  kit.host.Then([&](machine::Pc&) {
    EXPECT_EQ(ShownItems(kit, 8, 10, 7), (std::vector<int>{20, 21, 22, 23, 24, 25, 0}));
  });
  kit.Type({kEsc});
  RunList(kit, items, a);
  EXPECT_EQ(a.count, 27);
}

TEST(ListPick, DrawsEachItemWholeInItsColoursAndNothingBeside) {
  Toolkit kit;
  const std::vector<std::string> items = {" A:     ", " C:  LONG LABEL", " D:   "};
  kit.screen.DetectDisplay();
  ListArgs a{.current = 2, .count = 3, .height = 10, .row = 10, .column = 31};
  kit.Type({kEsc});
  RunList(kit, items, a);
  EXPECT_EQ(TextAt(kit.pc, 10, 31, 8), items[0]);
  EXPECT_EQ(TextAt(kit.pc, 11, 31, 15), items[1]);
  EXPECT_EQ(TextAt(kit.pc, 12, 31, 6), items[2]);
  EXPECT_TRUE(testing_support::AttrRun(kit.pc, 10, 31, 8, kNormal));
  EXPECT_TRUE(testing_support::AttrRun(kit.pc, 11, 31, 15, kHighlight));
  // Nothing is padded to the right of an item, and lines below are left alone.
  EXPECT_EQ(AttrAt(kit.pc, 12, 37), 0x07);
  EXPECT_EQ(AttrAt(kit.pc, 13, 31), 0x07);
  EXPECT_EQ(kit.pc.mouse.HideCounter(), 0);  // hide and show paired
}

TEST(ListPick, RedrawsOnlyAfterAChange) {
  // A mark put into the bar's cell survives keys that change nothing.
  for (Keystroke key : {kUp, kPgUp, kHome}) {
    Toolkit kit;
    const auto items = Items(5);
    ListArgs a{.count = 5};
    kit.host.Then([&](machine::Pc& pc) { pc.memory.Write8(0xB800, uint16_t(7 * 160 + 9 * 2), '#'); });
    kit.Type({key, kEsc});
    RunList(kit, items, a);
    EXPECT_EQ(TextAt(kit.pc, 8, 10, 1), "#") << int(key.scan);
  }
  Toolkit kit;
  const auto items = Items(5);
  ListArgs a{.count = 5};
  kit.host.Then([&](machine::Pc& pc) { pc.memory.Write8(0xB800, uint16_t(7 * 160 + 9 * 2), '#'); });
  kit.Type({kDown, kEsc});
  RunList(kit, items, a);
  EXPECT_EQ(TextAt(kit.pc, 8, 10, 1), "I");
}

struct MouseCase {
  const char* name;
  int pointerRow, pointerColumn;
  uint16_t buttons;
  int16_t code, current;
};

TEST(ListPick, ButtonsOffTheItemsAndRightOrMiddleReturnWithThePointersCell) {
  // Three 7-character items from (8, 10), window of 10 lines.
  const std::vector<MouseCase> cases = {
      {"left below the last line", 11, 12, machine::kButtonLeft, 1000, 1},
      {"left above the first line", 7, 12, machine::kButtonLeft, 1000, 1},
      {"left right of an item's text", 9, 17, machine::kButtonLeft, 1000, 1},
      {"left left of the items", 9, 9, machine::kButtonLeft, 1000, 1},
      {"right on an item", 9, 12, machine::kButtonRight, 1001, 1},
      {"middle on an item", 10, 10, machine::kButtonMiddle, 1002, 1},
      {"right off the items", 20, 70, machine::kButtonRight, 1001, 1},
      {"left and right together do nothing", 9, 12, machine::kButtonLeft | machine::kButtonRight, 27, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Toolkit kit;
    const auto items = Items(3);
    ListArgs a{.count = 3, .height = 10};
    kit.Pointer(c.pointerRow, c.pointerColumn, c.buttons);
    kit.Type({kEsc});
    RunList(kit, items, a);
    EXPECT_EQ(a.count, c.code);
    EXPECT_EQ(a.current, c.current);
    if (c.code >= 1000) {
      EXPECT_EQ(a.row, c.pointerRow);
      EXPECT_EQ(a.column, c.pointerColumn);
    } else {
      EXPECT_EQ(a.row, 8);
      EXPECT_EQ(a.column, 10);
    }
  }
}

TEST(ListPick, PressingAnItemMovesTheBarAndDraggingFollows) {
  Toolkit kit;
  const auto items = Items(10);
  ListArgs a{.count = 10};
  kit.Wait(20);
  kit.Pointer(8, 10, 0);
  kit.Pointer(10, 12, machine::kButtonLeft);  // press on item 3
  kit.host.Then([&](machine::Pc&) { EXPECT_EQ(BarLine(kit, 8, 10, 10), 2); });
  kit.Pointer(13, 16, machine::kButtonLeft);  // dragged to item 6
  kit.host.Then([&](machine::Pc&) { EXPECT_EQ(BarLine(kit, 8, 10, 10), 5); });
  kit.Pointer(13, 40, machine::kButtonLeft);  // dragged off the items
  RunList(kit, items, a);
  EXPECT_EQ(a.count, 1000);
  EXPECT_EQ(a.current, 6);
  EXPECT_EQ(a.row, 13);
  EXPECT_EQ(a.column, 40);
}

TEST(ListPick, FortyColumnModeUsesSixteenUnitsAColumn) {
  Toolkit kit;
  kit.pc.video.SetTextMode(1);
  const auto items = Items(5);
  ListArgs a{.count = 5, .row = 3, .column = 20};
  kit.Wait(20);
  kit.Pointer(5, 26, machine::kButtonLeft);  // on item 3, last character
  kit.Pointer(5, 27, machine::kButtonLeft);  // just right of it
  RunList(kit, items, a);
  EXPECT_EQ(kit.screen.mouseCellWidth, 16);
  EXPECT_EQ(a.count, 1000);
  EXPECT_EQ(a.current, 3);
  EXPECT_EQ(a.column, 27);
}

TEST(ListPick, WithoutAMouseOnlyKeysCount) {
  Toolkit kit(machine::PcConfig{.mouse = false});
  const auto items = Items(5);
  ListArgs a{.count = 5};
  kit.Type({kDown, kEnter});
  RunList(kit, items, a);
  EXPECT_EQ(a.count, 13);
  EXPECT_EQ(a.current, 2);
  EXPECT_EQ(kit.pc.mouse.StateReads(), 0u);
}

TEST(ListPick, EachEmptyPollReadsTheMouseOnceAndIdlesOnce) {
  Toolkit kit;
  const auto items = Items(5);
  ListArgs a{.count = 5};
  for (int i = 0; i < 5; ++i) kit.Wait(1);
  kit.Type({kEsc});
  const uint64_t readsBefore = kit.pc.mouse.StateReads();
  RunList(kit, items, a);
  EXPECT_EQ(kit.host.idles, 6u);
  EXPECT_EQ(kit.pc.mouse.StateReads() - readsBefore, 6u);
}

TEST(ListPick, ValuesTheCallersNeverPassStaySafe) {
  struct Case {
    const char* name;
    size_t items;
    ListArgs in;
    int16_t current, top;  // after entry
  };
  const std::vector<Case> cases = {
      {"count beyond the items is clamped", 3, {.current = 3, .count = 50}, 3, 1},
      {"height 0 shows one line", 5, {.current = 4, .top = 3, .count = 5, .height = 0}, 3, 3},
      {"negative height shows one line", 5, {.current = 4, .top = 3, .count = 5, .height = -7}, 3, 3},
      {"top beyond count", 5, {.current = 5, .top = 9, .count = 5}, 5, 5},
      {"top below 1", 5, {.current = 2, .top = -4, .count = 5}, 2, 1},
      {"count 0 leaves current and top", 5, {.current = 4, .top = 2, .count = 0}, 4, 2},
      {"negative count", 5, {.current = 4, .top = 2, .count = -3}, 4, 2},
      {"count 0 with top below 1", 5, {.current = 0, .top = -5, .count = 0}, 0, -5},
      {"no items at all", 0, {.current = 1, .top = 1, .count = 5}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto items = Items(int(c.items));
    const int usable = std::min<int>(c.in.count, int(c.items));
    {
      Toolkit kit;
      ListArgs a = c.in;
      kit.Type({kEsc});
      RunList(kit, items, a);
      EXPECT_EQ(a.count, 27);
      EXPECT_EQ(a.current, c.current);
      EXPECT_EQ(a.top, c.top);
    }
    // Every movement keeps the bar on an item; without items a press is off them.
    Toolkit kit;
    ListArgs a = c.in;
    kit.Type({kDown, kDown, kDown, kDown, kPgDn, kEnd, kDown, kPgUp, kUp, kHome, kUp, kPgDn, kPgDn});
    kit.Wait(20);
    kit.Pointer(8, 10, machine::kButtonLeft);
    kit.Type({kEsc});
    RunList(kit, items, a);
    if (usable < 1) {
      EXPECT_EQ(a.count, 1000);
      EXPECT_EQ(a.current, c.in.current);
    } else {
      EXPECT_EQ(a.count, 27);
      EXPECT_GE(a.top, 1);
      EXPECT_GE(a.current, a.top);
      EXPECT_LE(a.current, usable);
    }
  }
}

TEST(ListPick, NeverWritesPastTheScreen) {
  Toolkit kit;
  const std::vector<std::string> items(3, std::string(100, 'X'));
  ListArgs a{.count = 3, .height = 3, .row = 24, .column = 70};
  kit.Type({kEsc});
  RunList(kit, items, a);
  EXPECT_EQ(TextAt(kit.pc, 24, 70, 11), std::string(11, 'X'));
  EXPECT_EQ(TextAt(kit.pc, 25, 70, 11), std::string(11, 'X'));
  EXPECT_EQ(TextAt(kit.pc, 25, 1, 1), " ");  // no wrap into the next row
  // The cells after row 25 of page 0 stay as the mode set them.
  for (uint16_t off = 4000; off < 4096 + 160; off += 2) ASSERT_EQ(kit.pc.memory.Read16(0xB800, off), 0x0720);
}

TEST(ListPick, WorksOnTheActivePage) {
  Toolkit kit;
  kit.pc.memory.Write8(machine::bda::kSegment, machine::bda::kActivePage, 1);
  const auto items = Items(2);
  ListArgs a{.count = 2, .row = 1, .column = 1};
  kit.Type({kEsc});
  RunList(kit, items, a);
  EXPECT_EQ(kit.pc.memory.Read8(0xB900, 0), 'I');
  EXPECT_EQ(kit.pc.memory.Read8(0xB800, 0), ' ');
}

}  // namespace
}  // namespace textui_test
