/*
 * Runs display detection and text drawing on emulated adapters, then checks the characters,
 * attributes and port traffic they leave behind. DetectDisplay settles the display type, video
 * segment and snow port once for a Screen, and the drawing calls depend on that result. Several
 * tests draw without calling it first, and the output must still land in the adapter's own
 * segment. Rows and columns are 1-based, and a cell is a character byte followed by an attribute
 * byte.
 */
#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "support/screen_probe.h"
#include "textui/screen.h"

namespace {

using machine::FindAdapterProfile;
using machine::PcConfig;
using testing_support::AttrAt;
using testing_support::CharAt;
using testing_support::TestPc;
using testing_support::TextAt;
using textui::BufferPos;
using textui::kDisplayCga;
using textui::kDisplayEga200;
using textui::kDisplayEgaColour;
using textui::kDisplayEgaMono;
using textui::kDisplayHercules;
using textui::kDisplayMcgaColour;
using textui::kDisplayMcgaMono;
using textui::kDisplayMda;
using textui::kDisplayVgaColour;
using textui::kDisplayVgaMonoInColour;
using textui::kDisplayVgaMonoText;
using textui::Screen;

// One row of the detection table: the named profile, adjusted by tweak and optionally switched to
// startMode, must yield the last three values. A snow of 0 means that no retrace wait is needed.
struct DetectCase {
  const char* name;
  const char* adapter;
  void (*tweak)(machine::AdapterProfile&);
  int startMode;  // -1: the adapter's own
  uint16_t type, segment, snow;
};

// A tweak changes at most one field, so a case differs from its stock profile by a single cause.
void None(machine::AdapterProfile&) {}
void VgaMonoDisplay(machine::AdapterProfile& p) { p.dccActive = 7; }
void McgaMono(machine::AdapterProfile& p) { p.dccActive = 0x0B; }
void Ega200(machine::AdapterProfile& p) { p.egaSwitches = 0x06; }
void EgaSwitchesMono(machine::AdapterProfile& p) { p.egaSwitches = 0x07; }

TEST(DetectDisplay, EveryRuleIsReachedFromAProfile) {
  // The mode can outweigh the monitor: both VGA cases in mode 7 give the mono text type at 0xB000,
  // while a mono display in the start mode stays at 0xB800. Only the plain CGA gets a snow port.
  const DetectCase cases[] = {
      {"mda", "mda", None, -1, kDisplayMda, 0xB000, 0},
      {"hercules", "hercules", None, -1, kDisplayHercules, 0xB000, 0},
      {"cga", "cga", None, -1, kDisplayCga, 0xB800, 0x3DA},
      {"tandy", "tandy", None, -1, kDisplayMcgaColour, 0xB800, 0},
      {"ega-mono", "ega-mono", None, -1, kDisplayEgaMono, 0xB000, 0},
      {"ega", "ega", None, -1, kDisplayEgaColour, 0xB800, 0},
      {"ega 200-line display", "ega", Ega200, -1, kDisplayEga200, 0xB800, 0},
      {"ega mono switches", "ega-mono", EgaSwitchesMono, -1, kDisplayMda, 0xB000, 0},
      {"mcga", "mcga", None, -1, kDisplayMcgaColour, 0xB800, 0},
      {"mcga mono", "mcga", McgaMono, -1, kDisplayMcgaMono, 0xB800, 0},
      {"vga", "vga", None, -1, kDisplayVgaColour, 0xB800, 0},
      {"vga in mode 7", "vga", None, 7, kDisplayVgaMonoText, 0xB000, 0},
      {"vga mono display", "vga", VgaMonoDisplay, -1, kDisplayVgaMonoInColour, 0xB800, 0},
      {"vga mono display, mode 7", "vga", VgaMonoDisplay, 7, kDisplayVgaMonoText, 0xB000, 0},
      {"svga", "svga", None, -1, kDisplayVgaColour, 0xB800, 0},
  };
  for (const auto& c : cases) {
    PcConfig config;
    config.adapter = *FindAdapterProfile(c.adapter);
    // The tweak edits the config's own copy of the profile, so later cases start from the stock
    // one. It must come before TestPc is built from the config.
    c.tweak(config.adapter);
    TestPc t(config);
    // The mode has to be set before DetectDisplay, which keeps its first answer.
    if (c.startMode >= 0) t.pc.video.SetTextMode(uint8_t(c.startMode));
    Screen s(t.pc);
    s.DetectDisplay();
    EXPECT_EQ(s.displayType, c.type) << c.name;
    EXPECT_EQ(s.videoSegment, c.segment) << c.name;
    EXPECT_EQ(s.snowPort, c.snow) << c.name;
  }
}

TEST(DetectDisplay, RunsOnceWhateverTheModeDoesLater) {
  TestPc t;
  Screen s(t.pc);
  s.DetectDisplay();
  t.pc.video.SetTextMode(7);
  // A fresh detection in mode 7 would give the mono text type and 0xB000, so the colour values
  // below prove that the first result was kept.
  s.DetectDisplay();
  EXPECT_EQ(s.displayType, kDisplayVgaColour);
  EXPECT_EQ(s.videoSegment, 0xB800);
}

TEST(SnowRule, OnlyTheCgaWaitsForRetraceOnEachAccess) {
  for (const char* adapter : {"cga", "tandy", "vga", "mda", "hercules"}) {
    PcConfig config;
    config.adapter = *FindAdapterProfile(adapter);
    TestPc t(config);
    Screen s(t.pc);
    s.DetectDisplay();
    // Counts are taken after detection, so that only the traffic of FillBox is measured.
    const uint64_t before = t.pc.ports.ReadCount(machine::kCgaStatusPort);
    const uint64_t cliBefore = t.pc.ports.CliCount();
    s.FillBox(1, 1, 1, 10, 0x1F, 'x');
    const uint64_t reads = t.pc.ports.ReadCount(machine::kCgaStatusPort) - before;
    if (std::string(adapter) == "cga") {
      // Ten cells at two status reads each make 20. Interrupts are turned off once per cell, ten
      // times in all, and must be on again at the end.
      EXPECT_GE(reads, 20u) << adapter;  // at least one wait per cell
      EXPECT_EQ(t.pc.ports.CliCount() - cliBefore, 10u) << adapter;
      EXPECT_TRUE(t.pc.ports.InterruptsEnabled());
    } else {
      EXPECT_EQ(reads, 0u) << adapter;
      EXPECT_EQ(t.pc.ports.CliCount(), cliBefore) << adapter;
    }
  }
}

TEST(DrawBox, DoubleLineFrame) {
  TestPc t;
  Screen s(t.pc);
  // The arguments are top, left, bottom, right, style and colour, with both edges part of the
  // frame.
  s.DrawBox(10, 8, 19, 71, 2, 79);
  EXPECT_EQ(CharAt(t.pc, 10, 8), 201);
  EXPECT_EQ(CharAt(t.pc, 10, 71), 187);
  EXPECT_EQ(CharAt(t.pc, 19, 8), 200);
  EXPECT_EQ(CharAt(t.pc, 19, 71), 188);
  for (int c = 9; c <= 70; ++c) {
    EXPECT_EQ(CharAt(t.pc, 10, c), 205);
    EXPECT_EQ(CharAt(t.pc, 19, c), 205);
  }
  for (int r = 11; r <= 18; ++r) {
    EXPECT_EQ(CharAt(t.pc, r, 8), 186);
    EXPECT_EQ(CharAt(t.pc, r, 71), 186);
    EXPECT_EQ(CharAt(t.pc, r, 9), ' ');  // the interior is not touched
    EXPECT_EQ(AttrAt(t.pc, r, 9), 0x07);
  }
  EXPECT_EQ(AttrAt(t.pc, 10, 8), 79);
  EXPECT_EQ(CharAt(t.pc, 10, 72), ' ');
}

TEST(DrawBox, StylesByTheirLowByte) {
  struct Case {
    int style;
    uint8_t corner, horizontal, vertical;
  };
  // 257 is 0x101, whose low byte 1 selects the single-line frame. Styles 3 and 4 mix double and
  // single lines. Values outside the line styles, here 0 and 219, are themselves the character
  // drawn for every part.
  const Case cases[] = {{1, 218, 196, 179}, {257, 218, 196, 179}, {3, 213, 205, 179},
                        {4, 214, 196, 186}, {0, 0, 0, 0},         {219, 219, 219, 219}};
  for (const auto& c : cases) {
    TestPc t;
    Screen s(t.pc);
    s.DrawBox(2, 2, 5, 6, c.style, 0x1E);
    EXPECT_EQ(CharAt(t.pc, 2, 2), c.corner) << c.style;
    EXPECT_EQ(CharAt(t.pc, 2, 3), c.horizontal) << c.style;
    EXPECT_EQ(CharAt(t.pc, 3, 2), c.vertical) << c.style;
  }
}

TEST(Drawing, ColourTwoFiftyFiveKeepsTheAttributes) {
  TestPc t;
  Screen s(t.pc);
  // Lays down a known attribute first. Colour 255 then means "write characters only", so all 60
  // cells must still hold 0x34 after the three calls.
  s.FillBox(1, 1, 3, 20, 0x34, ' ');
  s.DrawBox(1, 1, 3, 10, 1, 255);
  s.FillBox(2, 12, 2, 14, 255, 'z');
  s.PrintAt("hi", 3, 15, 255);
  for (int c = 1; c <= 20; ++c)
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(AttrAt(t.pc, r, c), 0x34) << r << "," << c;
  EXPECT_EQ(CharAt(t.pc, 1, 1), 218);
  EXPECT_EQ(TextAt(t.pc, 2, 12, 3), "zzz");
  EXPECT_EQ(TextAt(t.pc, 3, 15, 2), "hi");
}

TEST(Drawing, FillsAndText) {
  TestPc t;
  Screen s(t.pc);
  // FillBox takes the colour before the character. Its bounds are inclusive, so equal corners fill
  // exactly one cell.
  s.FillBox(5, 5, 5, 5, 9, 176);
  EXPECT_EQ(CharAt(t.pc, 5, 5), 176);
  EXPECT_EQ(AttrAt(t.pc, 5, 5), 9);
  EXPECT_EQ(CharAt(t.pc, 5, 6), ' ');
  EXPECT_EQ(CharAt(t.pc, 5, 4), ' ');

  s.PrintAt("", 7, 7, 10);
  EXPECT_EQ(AttrAt(t.pc, 7, 7), 0x07);

  s.PrintAt("ABCDE", 8, 78, 10);  // runs on at column 1 of the next row
  EXPECT_EQ(TextAt(t.pc, 8, 78, 3), "ABC");
  EXPECT_EQ(TextAt(t.pc, 9, 1, 2), "DE");
  EXPECT_EQ(AttrAt(t.pc, 9, 2), 10);
}

TEST(Drawing, FortyColumnRowsAreEightyBytesApart) {
  TestPc t;
  t.pc.video.SetTextMode(1);
  Screen s(t.pc);
  s.PrintAt("X", 2, 1, 0x1F);
  // Row 2 starts at (2-1) * 40 cells * 2 bytes = 80; a fixed 80-column stride would put it at 160.
  EXPECT_EQ(t.pc.memory.Read8(0xB800, 80), 'X');
  s.MouseCellSize();
  EXPECT_EQ(s.mouseCellWidth, 16);
  EXPECT_EQ(s.mouseCellHeight, 8);
}

TEST(CellOperations, CountsOfZeroTouchNothingAndRunsShift) {
  TestPc t;
  Screen s(t.pc);
  s.DetectDisplay();
  // The cell operations take the position by reference and move it past what they handled. A count
  // of 0 must leave both the offset and the screen as they were, while four cells move it by 8
  // bytes.
  BufferPos p = s.Page0Cell(1, 1);
  s.PutText(p, 0, "abc", 0x1F);
  s.FillCells(p, 0, 0x1F41);
  s.CopyCells(p, 0, s.Page0Cell(2, 1), false);
  EXPECT_EQ(p.offset, 0);
  EXPECT_EQ(AttrAt(t.pc, 1, 1), 0x07);

  p = s.Page0Cell(1, 1);
  s.PutText(p, 4, "abcd", 0x1F);
  EXPECT_EQ(p.offset, 8);
  // Shift cells 1..3 one to the right, as an insert does.
  BufferPos target = s.Page0Cell(1, 2);
  // Source cells 1..3 and target cells 2..4 overlap, so the copy has to start from the far end.
  // Starting at cell 1 would reread cells already overwritten and leave "aaaa".
  s.CopyCells(target, 3, s.Page0Cell(1, 1), true);
  EXPECT_EQ(TextAt(t.pc, 1, 1, 4), "aabc");
  BufferPos read = s.Page0Cell(1, 4);
  // GetCell returns the attribute in the high byte and the character in the low one, here 0x1F and
  // 'c', and steps on to cell 5.
  EXPECT_EQ(s.GetCell(read), 0x1F63);
  EXPECT_EQ(s.GetByte(read), ' ');  // the next cell's character
}

TEST(CellOperations, WritesNeverLeaveTheTextSegment) {
  struct Case {
    const char* adapter;
    uint16_t segment;
  };
  for (const Case& c : {Case{"svga", 0xB800}, Case{"mda", 0xB000}}) {
    PcConfig config;
    config.adapter = *FindAdapterProfile(c.adapter);
    TestPc t(config);
    Screen s(t.pc);
    // A snapshot of the whole memory, so that a stray write anywhere shows up, not just one near
    // the screen.
    const std::vector<uint8_t> before(t.pc.memory.Data(), t.pc.memory.Data() + machine::kMemorySize);
    // Far outside the screen: the offsets wrap inside the text segment.
    s.PrintAt("Q", 1000, 300, 0x1F);
    s.FillBox(200, 200, 255, 255, 0x1F, 'W');
    // (999*80 + 299) * 2 is 160438, which wraps to 29366 in 16 bits. The box covers offsets from
    // 32238 upwards, so it does not overwrite the 'Q'.
    EXPECT_EQ(t.pc.memory.Read16(c.segment, uint16_t((999 * 80 + 299) * 2)), 0x1F51) << c.adapter;  // 'Q'
    const uint32_t first = machine::Memory::Linear(c.segment, 0), end = first + 0x10000;
    size_t inside = 0, outside = 0;
    for (uint32_t a = 0; a < machine::kMemorySize; ++a)
      if (t.pc.memory.Data()[a] != before[a]) ++(a >= first && a < end ? inside : outside);
    // The box is 56 by 56 cells and narrower than a row, so its cells do not overlap one another.
    EXPECT_GT(inside, 56u * 56u) << c.adapter;  // the box's characters at least
    EXPECT_EQ(outside, 0u) << c.adapter;
  }
}

}  // namespace
