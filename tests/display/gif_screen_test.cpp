#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "display/gif_screen.h"
#include "display/mode_catalogue.h"
#include "picture_rig.h"

namespace {

using display_test::Expected;
using display_test::GifBytes;
using display_test::GifHeaderOnly;
using display_test::kConsoleAttr;
using display_test::kDown;
using display_test::kEnd;
using display_test::kEnter;
using display_test::kEsc;
using display_test::Keystroke;
using display_test::kSpace;
using display_test::kX;
using display_test::Pattern;
using display_test::Rig;
using testing_support::AttrRun;
using testing_support::TextAt;

const std::string kTitle = " Please select a screen resolution then press enter (or click twice)";
const std::string kNoMemory1 = "Your video card does not have at least 1024K of memory.";
const std::string kNoMemory2 = "Please select another mode.";
const std::string kCannotOpen = "The path and/or filename is incorrect, please try again.";
const std::string kNotGif = "The file is not a GIF file, please try again.";

constexpr const char* kName = "C:\\PICS\\A.GIF";

struct Panel {
  std::string lines[5];
};
// The panel of a 320 x 200 picture of 256 colours, GIF89a, 24 colour bits.
const Panel kPanel320 = {{" Gif Type:         89a", " Width:            320", " Height:           200",
                          " # of Colors:      256", " # of Color Bits:  24"}};

// The GIF screen as it stands when the menu is first shown: the menu lines
// of the modes given and the automatic line, line 1 highlighted.
Expected GifScreen(const std::vector<int16_t>& modes, const Panel& panel) {
  Expected e;
  e.Fill(1, 1, 24, 80, kConsoleAttr, ' ');
  e.Fill(2, 5, 4, 74, 9, 176);
  e.Frame(1, 4, 3, 73, 79);
  e.Text(kTitle, 2, 5, 79);
  const int n = int(modes.size()) + 1;
  e.Fill(7, 15, n + 9, 45, 9, 176);
  e.Frame(6, 14, n + 7, 44, 79);
  e.Fill(12, 51, 18, 75, 9, 176);
  e.Fill(12, 51, 16, 73, 68, 0);
  e.Frame(11, 50, 17, 74, 79);
  for (int i = 0; i < 5; ++i) e.Text(panel.lines[i], 12 + i, 51, 79);
  for (int i = 0; i < n; ++i) {
    const std::string line(i + 1 < n ? display::MenuLine(modes[size_t(i)]) : display::kAutoMenuLine);
    e.Text(line, 7 + i, 15, i == 0 ? 26 : 71);
  }
  return e;
}

// After the screen returned: the entry mode, the pointer hidden, every step
// of the test taken, the console colours left at light red on cyan.
void CheckReturn(Rig& rig, int16_t entryMode) {
  EXPECT_EQ(rig.set.kit.GfxGetMode(), entryMode);
  EXPECT_FALSE(rig.pc.mouse.PointerVisible());
  EXPECT_EQ(rig.pc.mouse.HideCounter(), -1);
  EXPECT_TRUE(rig.host.steps.empty()) << rig.host.steps.size() << " steps not taken";
  EXPECT_EQ(rig.set.console.Attribute(), kConsoleAttr);
}

TEST(GifScreen, MenuHoldsTheProfilesModesAndThePanelItsFacts) {
  struct Case {
    const char* adapter;
    int memory;
    std::vector<int16_t> modes;
    int16_t firstLineMode;  // the mode that Enter on line 1 shows the picture in
  };
  const std::vector<Case> cases = {
      {"mda", 1024, {}, 7},  // only the automatic line: the kit's own mode
      {"hercules", 1024, {11, 12}, 11},
      {"cga", 1024, {}, 4},
      {"tandy", 1024, {9}, 9},
      {"ega-mono", 1024, {15}, 15},
      {"ega", 1024, {13, 14, 16}, 13},
      {"mcga", 1024, {17, 19}, 17},
      {"vga", 1024, {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}, 13},
      {"svga", 512, {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, 13},
      {"svga", 1024, {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.memory));
    Rig rig(c.adapter, c.memory);
    rig.volume->AddFile("\\PICS\\A.GIF", GifBytes(320, 200, 256, true));
    const int16_t entry = rig.set.kit.GfxGetMode();
    const Expected screen = GifScreen(c.modes, kPanel320);
    rig.Then([&](machine::Pc& pc) {
      EXPECT_EQ(screen.Compare(pc), "");
      EXPECT_TRUE(pc.mouse.PointerVisible());
      pc.keyboard.Push(kEnter);
    });
    rig.Then([&](machine::Pc& pc) {
      EXPECT_EQ(pc.video.KitMode(), c.firstLineMode);
      pc.keyboard.Push(kX);
    });
    display::ShowGifScreen(rig.devices, kName);
    CheckReturn(rig, entry);
  }
}

// Up to four digits the sign blank stands before them; five digits take its
// cell, so the value ends in column 73 as four do and the frame stays whole.
TEST(GifScreen, PanelNumbersAreASignBlankAndTheDigits) {
  struct Case {
    std::string file;
    Panel panel;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {GifHeaderOnly("87a", 7, 65535, 0x80),
       {{" Gif Type:         87a", " Width:            7", " Height:          65535", " # of Colors:      2",
         " # of Color Bits:  3"}}},
      {GifHeaderOnly("89a", 1024, 10000, 0x08),
       {{" Gif Type:         89a", " Width:            1024", " Height:          10000",
         " # of Colors:      2", " # of Color Bits:  3"}}},
      {GifHeaderOnly("8Xz", 0, 1, 0x73),
       {{" Gif Type:         8Xz", " Width:            0", " Height:           1", " # of Colors:      16",
         " # of Color Bits:  24"}}},
      {GifHeaderOnly("89a", 65535, 9999, 0x80),
       {{" Gif Type:         89a", " Width:           65535", " Height:           9999", " # of Colors:      2",
         " # of Color Bits:  3"}}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel.lines[1] + c.panel.lines[2]);
    Rig rig("vga");
    rig.volume->AddFile("\\PICS\\A.GIF", c.file);
    const Expected screen = GifScreen({13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}, c.panel);
    rig.Then([&](machine::Pc& pc) {
      EXPECT_EQ(screen.Compare(pc), "");
      pc.keyboard.Push(kEnter);
    });
    rig.Keys({kX});
    display::ShowGifScreen(rig.devices, std::string(kName) + "   ");
    CheckReturn(rig, 3);
  }
}

// Input that does not confirm leaves the menu on screen and starts it again
// from line 1; only Enter or a double click then shows the picture.
TEST(GifScreen, OnlyEnterOrADoubleClickConfirms) {
  // vga menu: line 1 mode 13, line 3 mode 15, line 6 mode 18 (rows 7, 9, 12).
  struct Case {
    const char* name;
    std::function<void(Rig&)> input;
    int16_t mode;
  };
  auto menuAgain = [](Rig& rig) {
    rig.Then([](machine::Pc& pc) {
      EXPECT_TRUE(pc.video.InTextMode());
      EXPECT_TRUE(AttrRun(pc, 7, 15, 29, 26)) << "line 1 highlighted again";
      EXPECT_TRUE(AttrRun(pc, 9, 15, 29, 71));
    });
  };
  const std::vector<Case> cases =
      {
          {"Enter on line 3",
           [](Rig& r) {
    r.Keys({kDown, kDown, kEnter});
           },
           15},
          {"double click on line 6", [](Rig& r) { r.DoubleClick(12, 20); }, 18},
          {"Esc on line 3, then Enter",
           [&](Rig& r) {
    r.Keys({kDown, kDown, kEsc});
    menuAgain(r);
    r.Keys({kEnter});
           },
           13},
                          {"single click on line 3, Space, then Enter",
                           [&](Rig& r) {
    r.host.Wait(20);
    r.Pointer(9, 20, machine::kButtonLeft);
    r.Pointer(9, 20, 0);
    r.host.Then([](machine::Pc& pc) { EXPECT_TRUE(AttrRun(pc, 9, 15, 29, 26)) << "the click moved the bar"; });
    r.Keys({kSpace});
    menuAgain(r);
    r.Keys({kEnter});
                           },
                           13},
      {"a press below the menu, held on its last line; right button, End, then double click on line 3",
       [&](Rig& r) {
    r.host.Wait(20);
    r.Pointer(22, 70, machine::kButtonLeft);
    r.Pointer(22, 70, 0);
    r.host.Then([](machine::Pc& pc) { EXPECT_TRUE(AttrRun(pc, 18, 15, 29, 26)) << "the bar on Auto-detect"; });
    r.Pointer(9, 20, machine::kButtonRight);
    r.Pointer(9, 20, 0);
    menuAgain(r);
    r.Keys({kEnd});
    menuAgain(r);
    r.DoubleClick(9, 20);
       },
       15},
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig("vga");
    rig.volume->AddFile("\\PICS\\A.GIF", GifBytes(64, 32, 16));
    c.input(rig);
    rig.Then([&](machine::Pc& pc) {
      EXPECT_EQ(pc.video.KitMode(), c.mode);
      pc.keyboard.Push(kX);
    });
    display::ShowGifScreen(rig.devices, kName);
    CheckReturn(rig, 3);
  }
}

TEST(GifScreen, Mode27IsRefusedBelow768KbWithTwoConsoleLines) {
  // svga menu: 13..29, so mode 27 is line 15.
  auto toLine15 = [](Rig& r, Keystroke last) {
    r.host.Then([last](machine::Pc& pc) {
      for (int i = 0; i < 14; ++i) pc.keyboard.Push(kDown);
      pc.keyboard.Push(last);
    });
  };
  Rig rig("svga", 512);
  rig.volume->AddFile("\\PICS\\A.GIF", GifBytes(64, 32, 256));
  uint32_t before = 0;
  // Refused even when only Esc was pressed on its line.
  rig.Then([&](machine::Pc&) { before = rig.host.now; });
  toLine15(rig, kEsc);
  rig.Then([&](machine::Pc& pc) {
    EXPECT_GE(rig.host.now - before, 40u) << "the 40-tick pause";
    EXPECT_EQ(TextAt(pc, 1, 1, int(kNoMemory1.size())), kNoMemory1);
    EXPECT_TRUE(AttrRun(pc, 1, 1, int(kNoMemory1.size()), kConsoleAttr));
    EXPECT_EQ(TextAt(pc, 2, 1, int(kNoMemory2.size())), kNoMemory2);
    EXPECT_TRUE(AttrRun(pc, 2, 1, int(kNoMemory2.size()), kConsoleAttr));
    // The title box is overwritten only where the lines stand.
    EXPECT_EQ(TextAt(pc, 1, 73, 1), "\xBF");
    EXPECT_EQ(TextAt(pc, 2, int(kNoMemory2.size()) + 1, 5), kTitle.substr(kNoMemory2.size() + 1 - 5, 5));
    EXPECT_TRUE(AttrRun(pc, 7, 15, 29, 26)) << "the menu again from line 1";
    EXPECT_TRUE(pc.video.InTextMode());
  });
  toLine15(rig, kEnter);
  rig.Then([&](machine::Pc& pc) {
    EXPECT_EQ(TextAt(pc, 3, 1, int(kNoMemory1.size())), kNoMemory1);
    EXPECT_EQ(TextAt(pc, 4, 1, int(kNoMemory2.size())), kNoMemory2);
    EXPECT_EQ(TextAt(pc, 1, 1, int(kNoMemory1.size())), kNoMemory1);
    EXPECT_EQ(rig.set.console.CursorRow(), 5);
    EXPECT_TRUE(pc.video.InTextMode());
    pc.keyboard.Push(kEnter);  // line 1
  });
  rig.Then([&](machine::Pc& pc) {
    EXPECT_EQ(pc.video.KitMode(), 13);
    pc.keyboard.Push(kX);
  });
  display::ShowGifScreen(rig.devices, kName);
  CheckReturn(rig, 3);

  // With 1024 KB the same line shows the picture in mode 27.
  Rig big("svga", 1024);
  big.volume->AddFile("\\PICS\\A.GIF", GifBytes(64, 32, 256));
  toLine15(big, kEnter);
  big.Then([&](machine::Pc& pc) {
    EXPECT_EQ(pc.video.KitMode(), 27);
    EXPECT_EQ(big.Pixel(9, 5), Pattern(9, 5, 256));
    pc.keyboard.Push(kX);
  });
  display::ShowGifScreen(big.devices, kName);
  CheckReturn(big, 3);
}

// Auto-detect: the mode of the catalogue's order of preference, or the kit's
// own when none fits. Keys typed before the picture do not end it.
TEST(GifScreen, AutoDetectPicksTheModeAndThePictureWaitsForANewKey) {
  struct Case {
    const char* adapter;
    int memory;
    int w, h, colours;
    int16_t mode;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"vga", 1024, 640, 480, 2, 17},   {"vga", 1024, 320, 200, 256, 19}, {"vga", 1024, 320, 200, 16, 13},
      {"svga", 1024, 640, 480, 256, 25}, {"svga", 1024, 1025, 8, 2, 27},  // too wide: the kit's mode
      {"svga", 1024, 1600, 1200, 256, 27},  // larger than every mode: the richest, 1024 x 768 of it
      {"svga", 512, 1024, 768, 256, 26},  // mode 27 does not fit in 512 KB: nothing fits
      {"vga", 1024, 1600, 1200, 256, 23},
      {"mcga", 1024, 320, 200, 256, 19}, {"ega", 1024, 320, 200, 256, 16}, {"tandy", 1024, 16, 16, 4, 9},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.adapter) + " " + std::to_string(c.memory) + " " + std::to_string(c.w) + "x" +
                 std::to_string(c.h) + "x" + std::to_string(c.colours));
    Rig rig(c.adapter, c.memory);
    rig.volume->AddFile("\\PICS\\A.GIF", GifBytes(c.w, c.h, c.colours));
    rig.Then([&](machine::Pc& pc) {
      for (int i = 0; i < 10; ++i) pc.keyboard.Push(kDown);  // the buffer holds 15
    });
    rig.Then([&](machine::Pc& pc) {
      for (int i = 0; i < 10; ++i) pc.keyboard.Push(kDown);
      pc.keyboard.Push(kEnter);
      for (int i = 0; i < 3; ++i) pc.keyboard.Push(kX);  // typed ahead: the picture's wait drops them
    });
    rig.Then([&](machine::Pc& pc) {
      ASSERT_EQ(pc.video.KitMode(), c.mode);
      ASSERT_FALSE(pc.video.InTextMode());
      EXPECT_FALSE(pc.mouse.PointerVisible());
      const int colours = std::min(c.colours, int(pc.video.Graphics().colours));
      for (auto [x, y] : {std::pair{0, 0}, {9, 4}, {c.w / 2, c.h / 2}, {c.w - 1, c.h - 1}}) {
        if (x >= pc.video.Graphics().width || y >= pc.video.Graphics().visibleRows) continue;
        EXPECT_EQ(rig.Pixel(x, y) % colours, Pattern(x, y, c.colours) % colours) << x << "," << y;
      }
      pc.keyboard.Push(kX);
    });
    display::ShowGifScreen(rig.devices, kName);
    CheckReturn(rig, rig.pc.profile.monochrome ? 7 : 3);
  }
}

// The double click that opened the screen may still hold the button down,
// off the menu's items: the menu waits for it to be let go.
TEST(GifScreen, AButtonHeldOnEntryIsWaitedOut) {
  Rig rig("vga");
  rig.volume->AddFile("\\PICS\\A.GIF", GifBytes(32, 32, 16));
  rig.pc.mouse.HostMoveTo(5 * 8, 6 * 8);  // row 7, column 6
  rig.pc.mouse.HostSetButtons(machine::kButtonLeft);
  rig.Then([&](machine::Pc& pc) {
    EXPECT_TRUE(pc.video.InTextMode());
    pc.mouse.HostSetButtons(0);
  });
  rig.Keys({kEnter});
  rig.Then([&](machine::Pc& pc) {
    EXPECT_EQ(pc.video.KitMode(), 13);
    pc.keyboard.Push(kX);
  });
  display::ShowGifScreen(rig.devices, kName);
  CheckReturn(rig, 3);
}

// Results 1 and 2 of the kit: the entry mode again, the message at row 13,
// a 40-tick pause, then the key wait; a lower-case signature is a GIF.
TEST(GifScreen, FilesTheKitCannotShowGiveTheirMessage) {
  struct Case {
    const char* name;
    const char* path;  // on C:, or nullptr for no file
    std::string content;
    int16_t entryMode;
    std::string message;  // empty: the picture is shown
  };
  const std::vector<Case> cases = {
      {"missing file", nullptr, "", 3, kCannotOpen},
      {"missing file, entry mode 2", nullptr, "", 2, kCannotOpen},
      {"not a GIF", "\\PICS\\A.GIF", "PNG89a" + std::string(200, '\x11'), 3, kNotGif},
      {"empty file", "\\PICS\\A.GIF", "", 2, kNotGif},
      {"lower-case signature", "\\PICS\\A.GIF", "gif" + GifBytes(16, 16, 4).substr(3), 3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig("vga");
    if (c.path) rig.volume->AddFile(c.path, c.content);
    rig.set.kit.GfxSetMode(c.entryMode);
    uint32_t confirmedAt = 0;
    rig.Then([&](machine::Pc& pc) {
      confirmedAt = rig.host.now;
      pc.keyboard.Push(kEnter);  // line 1, mode 13
    });
    rig.Then([&](machine::Pc& pc) {
      if (c.message.empty()) {
        EXPECT_EQ(pc.video.KitMode(), 13);
        EXPECT_EQ(rig.Pixel(1, 1), Pattern(1, 1, 4));
      } else {
        EXPECT_GE(rig.host.now - confirmedAt, 40u) << "the 40-tick pause comes before the key wait";
        EXPECT_EQ(pc.video.KitMode(), c.entryMode);
        Expected e;
        e.Text(c.message, 13, 10, 0x0A);
        EXPECT_EQ(e.Compare(pc), "");
      }
      pc.keyboard.Push(kX);
    });
    display::ShowGifScreen(rig.devices, kName);
    CheckReturn(rig, c.entryMode);
    if (!c.message.empty()) {
      EXPECT_EQ(Expected().Compare(rig.pc), "") << "the page erased and the mode set again";
    }
  }
}

TEST(GifScreen, Mode12OnHerculesShowsNothingAndStillWaitsForAKey) {
  Rig rig("hercules");
  rig.volume->AddFile("\\PICS\\A.GIF", GifBytes(64, 64, 2));
  rig.Keys({kDown, kEnter});
  rig.Then([&](machine::Pc& pc) {
    ASSERT_EQ(pc.video.KitMode(), 12);
    const auto& px = pc.video.Pixels();
    EXPECT_EQ(std::count(px.begin(), px.end(), 0), long(px.size())) << "nothing drawn";
    pc.keyboard.Push(kX);
  });
  display::ShowGifScreen(rig.devices, kName);
  CheckReturn(rig, 7);
}

}  // namespace
