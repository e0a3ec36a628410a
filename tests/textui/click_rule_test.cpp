#include <gtest/gtest.h>

#include <sstream>

#include "toolkit_fixture.h"

namespace textui_test {
namespace {

// A script of mouse events for the list picker (items on lines 1.. from row
// 8, column 10), each taken as the program waits, one poll after each:
//   H    before the call: the left button held on item 1
//   wN   N ticks pass
//   dK   pointer on item K with the left button down
//   u    left button up
// The call ends by itself (a double click) or with Esc after the script.
void Script(Toolkit& kit, const std::string& script) {
  std::istringstream in(script);
  std::string token;
  int line = 1;
  while (in >> token) {
    const char op = token[0];
    const int n = token.size() > 1 ? std::stoi(token.substr(1)) : 0;
    if (op == 'H') {
      kit.pc.mouse.HostMoveTo(10 * 8, 7 * 8);
      kit.pc.mouse.HostSetButtons(machine::kButtonLeft);
    } else if (op == 'w') {
      kit.Wait(uint32_t(n));
    } else if (op == 'd') {
      line = n;
      kit.Pointer(8 + line - 1, 12, machine::kButtonLeft);
    } else if (op == 'u') {
      kit.Pointer(8 + line - 1, 12, 0);
    }
  }
  kit.Type({kEsc});
}

struct TimingCase {
  const char* name;
  uint32_t startTick;
  const char* script;
  int16_t code, current;
};

TEST(ClickRule, TimingOfClicksAndDoubleClicks) {
  const std::vector<TimingCase> cases = {
      {"first click 3 ticks after entry is a double click", 1000, "w3 d1", 1003, 1},
      {"first click 3 ticks after an entry at tick 0", 0, "w3 d2", 1003, 2},
      {"first click 8 ticks after entry is single", 1000, "w8 d1 u", 27, 1},
      {"two clicks 5 ticks apart on two items", 1000, "w10 d1 u w5 d2", 1003, 2},
      {"two clicks 7 ticks apart", 1000, "w10 d3 u w7 d3", 1003, 3},
      {"two clicks 8 ticks apart are two single clicks", 1000, "w10 d1 u w8 d2 u", 27, 2},
      {"holding the button makes no second click", 1000, "w10 d1 w2 w2 d2", 27, 2},
      {"a release in the tick of the click does not count", 1000, "w10 d1 u d2", 27, 2},
      {"held since entry: dragging moves the bar, no click", 1000, "H w3 d2 w3 d3", 27, 3},
      {"held since entry: let go and pressed again counts", 1000, "H w10 u w1 d3 u w2 d3", 1003, 3},
      {"held since entry: first real click is single", 1000, "H w10 u w1 d3 u", 27, 3},
      {"double click across the wrap of the tick count", 65520, "w14 d1 u w2 w1 d1", 1003, 1},
      {"entry just before the wrap, click just after", 65530, "w7 d2", 1003, 2},
      {"entry just before the wrap, click 8 ticks after", 65530, "w8 d2 u", 27, 2},
      {"clicks 8 ticks apart across the wrap stay single", 65520, "w12 d1 u w8 d2 u", 27, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.script);
    Toolkit kit(machine::PcConfig{.startTick = c.startTick});
    const auto items = Items(5);
    textui::ListPickCall call{
        .items = items, .count = 5, .normalColour = 71, .highlightColour = 26, .height = 14, .row = 8, .column = 10};
    Script(kit, c.script);
    kit.pickers.ListPick(call);
    EXPECT_EQ(call.result, c.code);
    EXPECT_EQ(call.current, c.current);
  }
}

TEST(ClickRule, EachPickerTimesItsOwnClicks) {
  // A list click just before a grid call is no first click of the grid's.
  Toolkit kit(machine::PcConfig{.startTick = 500});
  const auto items = Items(5);
  textui::ListPickCall list{
      .items = items, .count = 5, .normalColour = 71, .highlightColour = 26, .height = 14, .row = 8, .column = 10};
  kit.Wait(10);
  kit.Pointer(8, 12, machine::kButtonLeft);
  kit.Pointer(8, 12, 0);
  kit.Wait(2);
  kit.Pointer(8, 12, machine::kButtonLeft);
  kit.pickers.ListPick(list);
  ASSERT_EQ(list.result, 1003);
  EXPECT_EQ(kit.pickers.listClick.lastClick, uint16_t(512));
  EXPECT_EQ(kit.pickers.gridClick.lastUp, 0);
  kit.Wait(20);
  kit.Pointer(8, 12, 0);
  kit.Type({kEsc});
  textui::GridPickCall grid{.items = items,
                            .count = 5,
                            .current = list.current,
                            .top = list.top,
                            .normalColour = 71,
                            .highlightColour = 26,
                            .rows = 5,
                            .columns = 1,
                            .gap = 1,
                            .row = list.row,
                            .column = list.column};
  kit.pickers.GridPick(grid);
  EXPECT_EQ(grid.result, 27);
  EXPECT_EQ(kit.pickers.gridClick.lastUp, uint16_t(532));
  EXPECT_EQ(kit.pickers.listClick.lastUp, uint16_t(512));
}

}  // namespace
}  // namespace textui_test
