#include <gtest/gtest.h>

#include "toolkit_fixture.h"

namespace textui_test {
namespace {

using testing_support::AttrAt;
using testing_support::AttrRun;
using testing_support::TextAt;

constexpr int16_t kDone = 26, kEdit = 0x70;

struct FieldArgs {
  std::string text;
  int16_t textLength = -1;
  int16_t code = 0;
  int16_t numericOnly = 0, upperCase = 0, doneColour = kDone, editColour = kEdit;
  int16_t row = 15, column = 14;
};

void RunField(Toolkit& kit, FieldArgs& a) {
  textui::EditFieldCall call{.text = a.text,
                             .textLength = a.textLength,
                             .code = a.code,
                             .numericOnly = a.numericOnly,
                             .upperCase = a.upperCase,
                             .doneColour = a.doneColour,
                             .editColour = a.editColour,
                             .row = a.row,
                             .column = a.column};
  kit.editor.EditField(call);
  a.text = call.text, a.textLength = call.textLength, a.code = call.code;
}

struct EditCase {
  const char* name;
  std::string text;
  std::vector<Keystroke> keys;
  int16_t code, length;
  std::string result;
  int16_t numericOnly = 0, upperCase = 0;
  bool insert = false;  // start with an insert-mode cursor shape
};

TEST(EditField, KeysEditTheFieldAndEndItWithTheirCodes) {
  const std::string blanks51(51, ' ');
  // clang-format off
  const std::vector<EditCase> cases = {
      {"path typed in upper case", blanks51, Keys({Typed("c:\\gif"), {kEnter}}), 13, 6,
       "C:\\GIF" + std::string(45, ' '), 0, 1},
      {"upper case leaves other characters", "      ", Keys({Typed("a1\x84z"), {kEnter}}), 13, 4,
       "A1\x84Z  ", 0, 1},
      {"typing into the last cell stores and ends", "   ", Typed("xyz"), 'z', 3, "xyz"},
      {"the last cell's code is the stored capital", "ab ", Keys({{kEnd}, Typed("q")}), 'Q', 3, "ABQ", 0, 1},
      {"Backspace on the first cell ends with 8", "abc", {kBackspace}, 8, 3, "abc"},
      {"Backspace deletes left of the cursor", "abcd ", Keys({{kEnd, kLeft, kBackspace}, {kEnter}}), 13, 3, "abd  "},
      {"Tab ends with 9", "ab", {kTab}, 9, 2, "ab"},
      {"Esc ends with 27", "ab", {kEsc}, 27, 2, "ab"},
      {"Ctrl+A ends with 1", "ab", {kCtrlA}, 1, 2, "ab"},
      {"Ctrl+B ends with 2", "ab", {kCtrlB}, 2, 2, "ab"},
      {"Left on the first cell ends with -75", "ab", {kLeft}, -75, 2, "ab"},
      {"Right on the last cell ends with -77", "ab", {kRight, kRight}, -77, 2, "ab"},
      {"Up ends with -72", "ab", {kUp}, -72, 2, "ab"},
      {"Down ends with -80", "ab", {kDown}, -80, 2, "ab"},
      {"PgUp ends with -73", "ab", {kPgUp}, -73, 2, "ab"},
      {"PgDn ends with -81", "ab", {kPgDn}, -81, 2, "ab"},
      {"F1 ends with -59", "ab", {kF1}, -59, 2, "ab"},
      {"Shift+Tab ends with -15", "ab", {kShiftTab}, -15, 2, "ab"},
      {"char 0 scan 0 ends with 0", "ab", {Ext(0)}, 0, 2, "ab"},
      {"overwrite replaces", "abcd", Keys({Typed("xy"), {kEnter}}), 13, 4, "xycd"},
      {"Del pulls the rest left", "abcd", {kDel, kEnter}, 13, 3, "bcd "},
      {"Del on the last cell blanks it", "abcd", {kEnd, kDel, kEnter}, 13, 3, "abc "},
      {"Home goes to the first cell", "abcd", Keys({{kRight, kRight, kHome}, Typed("x"), {kEnter}}), 13, 4, "xbcd"},
      {"End goes after the last non-blank", "ab  ", Keys({{kEnd}, Typed("x"), {kEnter}}), 13, 3, "abx "},
      {"End on a blank field goes to the first cell", "    ", Keys({{kRight, kEnd}, Typed("x"), {kEnter}}), 13, 1, "x   "},
      {"End skips inner blanks", "a b  ", Keys({{kEnd}, Typed("c"), {kEnter}}), 13, 4, "a bc "},
      {"insert shifts right and drops the last character", "abcd",
       Keys({{kRight}, Typed("x"), {kEnter}}), 13, 4, "axbc", 0, 0, true},
      {"insert on the last cell ends", "abcd", Keys({{kEnd}, Typed("x")}), 'x', 4, "abcx", 0, 0, true},
      {"Ins switches to insert", "abc ", Keys({{kIns}, Typed("x"), {kEnter}}), 13, 4, "xabc"},
      {"Ins switches insert off", "abc ", Keys({{kIns}, Typed("x"), {kEnter}}), 13, 3, "xbc ", 0, 0, true},
      {"numeric only keeps digits, signs, point and E", "        ",
       Keys({Typed("1a2.b-+EeZ"), {kEnter}}), 13, 7, "12.-+Ee ", 1},
      {"Alt+C clears the field", "abc", Keys({{kRight, kAltC}, Typed("x"), {kEnter}}), 13, 1, "x  "},
      {"Alt+R draws the starting text again", "abc ",
       Keys({Typed("xy"), {kAltR}, Typed("z"), {kEnter}}), 13, 3, "abz "},
      {"Alt+R upper-cases with the flag", "ab  ", Keys({{kAltC, kAltR, kEnd}, Typed("c"), {kEnter}}), 13, 3,
       "ABC ", 0, 1},
      {"width 1: any character ends", " ", Typed("k"), 'k', 1, "k"},
      {"all blank gives length 0", "   ", {kEnter}, 13, 0, "   "},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Toolkit kit;
    if (c.insert) kit.pc.video.SetCursorShape(0, 7);
    FieldArgs a{.text = c.text, .numericOnly = c.numericOnly, .upperCase = c.upperCase};
    kit.Type(c.keys);
    RunField(kit, a);
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.textLength, c.length);
    EXPECT_EQ(a.text, c.result);
    EXPECT_EQ(TextAt(kit.pc, 15, 14, int(c.text.size())), c.result);
    EXPECT_TRUE(AttrRun(kit.pc, 15, 14, int(c.text.size()), kDone));
    EXPECT_EQ(TextAt(kit.pc, 15, 14 + int(c.text.size()), 1), " ");  // nothing past the field
    EXPECT_TRUE(kit.host.steps.empty());
  }
}

TEST(EditField, EditsInTheEditColourAndMovesTheBiosCursor) {
  Toolkit kit;
  FieldArgs a{.text = "abcdef", .row = 5, .column = 30};
  kit.Type(Typed("xy"));
  kit.host.Then([&](machine::Pc& pc) {
    EXPECT_TRUE(AttrRun(pc, 5, 30, 6, kEdit));
    EXPECT_EQ(pc.video.CursorRow(0), 4);
    EXPECT_EQ(pc.video.CursorColumn(0), 31);
  });
  kit.Type({kEnter});
  RunField(kit, a);
  EXPECT_EQ(a.text, "xycdef");
  EXPECT_EQ(kit.pc.video.CursorRow(0), 4);  // the cursor stays on the field's row
}

struct ShapeCase {
  const char* profile;
  uint8_t startLine, endLine;    // the BIOS cursor at the fresh start
  uint8_t editStart, editEnd;    // while editing
  uint8_t otherStart, otherEnd;  // after Ins
};

TEST(EditField, CursorShapeFollowsTheDisplayAndInsertMode) {
  // clang-format off
  const std::vector<ShapeCase> cases = {
      {"mda", 11, 12, 12, 13, 6, 13},
      {"hercules", 11, 12, 12, 13, 6, 13},
      {"mda", 4, 12, 6, 13, 12, 13},
      {"vga", 14, 15, 6, 7, 3, 7},
      {"vga", 10, 14, 3, 7, 6, 7},  // 14 - 10 = 4: insert
      {"vga", 11, 14, 6, 7, 3, 7},  // 3 lines apart: overwrite
      {"cga", 6, 7, 6, 7, 3, 7},
      {"ega", 0, 13, 3, 7, 6, 7},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.profile << " " << int(c.startLine) << "-" << int(c.endLine));
    Toolkit kit(Toolkit::Adapter(c.profile));
    kit.pc.video.SetCursorShape(c.startLine, c.endLine);
    FieldArgs a{.text = "abc"};
    auto shape = [&](uint8_t start, uint8_t end) {
      kit.host.Then([start, end](machine::Pc& pc) {
        EXPECT_EQ(pc.video.CursorStart(), start);
        EXPECT_EQ(pc.video.CursorEnd(), end);
      });
    };
    shape(c.editStart, c.editEnd);
    kit.Type({kIns});
    shape(c.otherStart, c.otherEnd);
    kit.Type({kEnter});
    RunField(kit, a);
    EXPECT_EQ(kit.pc.video.CursorStart(), c.startLine);
    EXPECT_EQ(kit.pc.video.CursorEnd(), c.endLine);
  }
}

TEST(EditField, AnEmptyTextReturnsAtOnceWithItsArgumentsUntouched) {
  Toolkit kit;
  kit.pc.video.SetCursorShape(2, 9);
  FieldArgs a{.text = "", .textLength = 77, .code = 5};
  RunField(kit, a);  // reads no key: the host has no step to give
  EXPECT_EQ(a.textLength, 77);
  EXPECT_EQ(a.code, 5);
  EXPECT_EQ(kit.pc.video.CursorStart(), 2);
  EXPECT_EQ(kit.pc.video.CursorEnd(), 9);
}

TEST(EditField, FieldOffTheScreenActsAsEmpty) {
  for (int16_t row : std::initializer_list<int16_t>{0, 26, 100}) {
    Toolkit kit;
    FieldArgs a{.text = "abc", .textLength = 77, .code = 5, .row = row};
    RunField(kit, a);
    EXPECT_EQ(a.code, 5) << row;
    EXPECT_EQ(a.text, "abc");
  }
  Toolkit kit;
  FieldArgs a{.text = "abc", .textLength = 77, .code = 5, .column = 81};
  RunField(kit, a);
  EXPECT_EQ(a.code, 5);
}

TEST(EditField, FieldPastTheRowsEndIsCutThere) {
  Toolkit kit;
  FieldArgs a{.text = "abcdefghij", .row = 3, .column = 76};
  kit.Type(Keys({{kEnd}, Typed("x")}));
  RunField(kit, a);
  // Five cells fit; the characters past them stay in the string as they were.
  EXPECT_EQ(a.code, 'x');
  EXPECT_EQ(a.textLength, 5);
  EXPECT_EQ(a.text, "abcdxfghij");
  EXPECT_EQ(TextAt(kit.pc, 3, 76, 5), "abcdx");
  EXPECT_EQ(TextAt(kit.pc, 4, 1, 5), "     ");
}

struct ResumeCase {
  const char* name;
  std::vector<Keystroke> firstKeys;
  int16_t resumeCode, resumeColumn;
  std::vector<Keystroke> secondKeys;
  std::string result;
};

TEST(EditField, ResumesTheFieldWhereItWasLeft) {
  // The field "abcdef" at (15, 14); the second call passes another text,
  // which is not drawn, and its characters come back from the screen.
  // clang-format off
  const std::vector<ResumeCase> cases = {
      {"code 1 goes on at the cursor", Keys({{kRight, kRight}, {kCtrlA}}), 1, 14,
       Keys({Typed("x"), {kEnter}}), "abxdef"},
      {"code 2 goes on at the column", {kCtrlB}, 2, 18, Keys({Typed("x"), {kEnter}}), "abcdxf"},
      {"code 2 left of the field starts at its first cell", {kCtrlB}, 2, 3,
       Keys({Typed("x"), {kEnter}}), "xbcdef"},
      {"code 2 right of the field ends at its last cell", {kCtrlB}, 2, 60, Typed("x"), "abcdex"},
      {"code 257 is 1 by its low byte", Keys({{kRight}, {kCtrlA}}), 257, 14,
       Keys({Typed("x"), {kEnter}}), "axcdef"},
      {"code 3 starts afresh", Keys({Typed("zz"), {kCtrlA}}), 3, 14, Keys({{kEnter}}), "------"},
      {"insert mode carries over", Keys({{kIns, kRight}, {kCtrlA}}), 1, 14,
       Keys({Typed("x"), {kEnter}}), "axbcde"},
      {"Alt+R draws the text that this call passes", Keys({Typed("zz"), {kCtrlA}}), 1,
       14, Keys({{kAltR}, {kEnter}}), "------"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Toolkit kit;
    FieldArgs a{.text = "abcdef"};
    kit.Type(c.firstKeys);
    RunField(kit, a);
    FieldArgs b{.text = "------", .code = c.resumeCode, .editColour = 0x4E, .column = c.resumeColumn};
    if (c.resumeCode != 3) {
      kit.host.Then([&](machine::Pc& pc) { EXPECT_TRUE(AttrRun(pc, 15, 14, 6, 0x4E)); });
    }
    kit.Type(c.secondKeys);
    RunField(kit, b);
    EXPECT_EQ(b.text, c.result);
  }
}

TEST(EditField, ResumeKeepsTheFirstCallsFlagsAndEditColour) {
  Toolkit kit;
  FieldArgs a{.text = "abc   ", .upperCase = 1, .editColour = 0x1E};  // vga cursor 14-15
  kit.Type({kCtrlA});
  RunField(kit, a);
  EXPECT_EQ(a.text, "ABC   ");
  // Upper case off and another edit colour now: the field still capitalises,
  // and Alt+C blanks it in the first call's edit colour.
  // The cursor shape saved at the fresh start is what a resumed call restores.
  kit.pc.video.SetCursorShape(1, 2);
  FieldArgs b{.text = "abc   ", .code = 1, .upperCase = 0, .editColour = 0x4E};
  kit.Type(Keys({Typed("q"), {kAltC}}));
  kit.host.Then([&](machine::Pc& pc) { EXPECT_TRUE(AttrRun(pc, 15, 14, 6, 0x1E)); });
  kit.Type(Keys({Typed("w"), {kEnter}}));
  RunField(kit, b);
  EXPECT_EQ(b.text, "W     ");
  EXPECT_EQ(kit.pc.video.CursorStart(), 14);
  EXPECT_EQ(kit.pc.video.CursorEnd(), 15);
}

TEST(EditField, ResumeWithoutAFieldStartsAfresh) {
  Toolkit kit;
  FieldArgs a{.text = "abc", .code = 1};
  kit.Type(Keys({Typed("x"), {kEnter}}));
  RunField(kit, a);
  EXPECT_EQ(a.text, "xbc");
  // An empty text sets up no field either.
  Toolkit kit2;
  FieldArgs empty{.text = ""};
  RunField(kit2, empty);
  FieldArgs b{.text = "abc", .code = 2, .column = 15};
  kit2.Type(Keys({Typed("x"), {kEnter}}));
  RunField(kit2, b);
  EXPECT_EQ(b.text, "xbc");
}

TEST(EditField, AResumedFieldWithAShorterStringWritesOnlyItsCharacters) {
  Toolkit kit;
  FieldArgs a{.text = "abcdef"};
  kit.Type({kCtrlA});
  RunField(kit, a);
  FieldArgs b{.text = "xy", .code = 1};
  kit.Type({kAltR, kEnd, kEnter});
  RunField(kit, b);
  EXPECT_EQ(b.text, "xy");
  EXPECT_EQ(b.textLength, 6);
  EXPECT_EQ(TextAt(kit.pc, 15, 14, 6), "xycdef");
}

TEST(EditField, WorksOnTheActivePage) {
  Toolkit kit;
  kit.pc.memory.Write8(machine::bda::kSegment, machine::bda::kActivePage, 2);
  FieldArgs a{.text = "ab", .row = 1, .column = 1};
  kit.host.Then([&](machine::Pc& pc) {
    EXPECT_EQ(pc.video.CursorRow(2), 0);
    EXPECT_EQ(pc.video.CursorColumn(2), 0);
  });
  kit.Type(Keys({Typed("x"), {kEnter}}));
  RunField(kit, a);
  EXPECT_EQ(a.text, "xb");
  EXPECT_EQ(kit.pc.memory.Read8(0xBA00, 0), 'x');
  EXPECT_EQ(kit.pc.memory.Read8(0xB800, 0), ' ');
}

TEST(EditField, WaitingForAKeyIdlesTheHost) {
  Toolkit kit;
  FieldArgs a{.text = "ab"};
  for (int i = 0; i < 4; ++i) kit.Wait(1);
  kit.Type({kEnter});
  RunField(kit, a);
  EXPECT_EQ(kit.host.idles, 5u);
}

}  // namespace
}  // namespace textui_test
