#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

#include "frontend/common/cp437.h"
#include "frontend/terminal/frame_writer.h"
#include "frontend/terminal/text_frame.h"
#include "machine/pc.h"
#include "screen_model.h"

namespace frontend {
namespace {

struct StillHost : machine::Host {
  uint32_t Ticks() override { return 0; }
  void Idle(machine::Pc&) override {}
  void Sleep(machine::Pc&, uint32_t) override {}
};

struct Screen {
  StillHost host;
  machine::Pc pc{machine::PcConfig{}, host};
  void Put(int row, int column, uint8_t ch, uint8_t attr) {  // 1-based, as the screens count
    const uint16_t off = uint16_t(((row - 1) * 80 + column - 1) * 2);
    pc.memory.Write8(0xB800, off, ch);
    pc.memory.Write8(0xB800, uint16_t(off + 1), attr);
  }
};

Cell Coloured(int fg, int bg, bool blink = false) {
  Cell c;
  c.fg = uint8_t(fg), c.bg = uint8_t(bg), c.blink = blink, c.plain = false;
  return c;
}

TEST(Colours, SgrForEachDepth) {
  struct {
    Cell cell;
    ColourDepth depth;
    std::string want;
  } cases[] = {
      // Exact VGA colours in 24-bit: brown is AA5500, not dark yellow.
      {Coloured(6, 1), ColourDepth::kDirect, "0;38;2;170;85;0;48;2;0;0;170"},
      {Coloured(15, 4, true), ColourDepth::kDirect, "0;38;2;255;255;255;48;2;170;0;0;5"},
      {Coloured(9, 0), ColourDepth::kDirect, "0;38;2;85;85;255;48;2;0;0;0"},
      // 16 colours: VGA blue (1) is the terminal's 4, VGA red (4) its 1.
      {Coloured(1, 4), ColourDepth::kSixteen, "0;34;41"},
      {Coloured(4, 1), ColourDepth::kSixteen, "0;31;44"},
      {Coloured(14, 3), ColourDepth::kSixteen, "0;93;46"},
      {Coloured(8, 7), ColourDepth::kSixteen, "0;90;47"},
      // 8 colours: bright foreground through bold.
      {Coloured(12, 3), ColourDepth::kEight, "0;1;31;46"},
      {Coloured(2, 5), ColourDepth::kEight, "0;32;45"},
      {Cell{}, ColourDepth::kEight, "0"},
      // No colours (the cell as a monochrome monitor shows it): reverse, bright, normal.
      {Coloured(0, 7), ColourDepth::kMonochrome, "0;7"},
      {Coloured(15, 0, true), ColourDepth::kMonochrome, "0;1;5"},
      {Coloured(7, 0), ColourDepth::kMonochrome, "0"},
  };
  for (auto& c : cases)
    EXPECT_EQ(SgrParameters(c.cell, c.depth), c.want)
        << "fg " << int(c.cell.fg) << " bg " << int(c.cell.bg) << " depth " << int(c.depth);
}

TEST(Colours, AttributeBytes) {
  // Bit 7 blinks, bits 4-6 the background, 0-3 the foreground.
  EXPECT_EQ(CellFromAttribute('x', 0xCE, false), (Cell{'x', 14, 4, true, false, false}));
  // Monochrome: underline (1), bright (8), reverse (70h), blank (00h).
  EXPECT_EQ(CellFromAttribute('x', 0x01, true), (Cell{'x', 7, 0, false, true, false}));
  EXPECT_EQ(CellFromAttribute('x', 0x0F, true), (Cell{'x', 15, 0, false, false, false}));
  EXPECT_EQ(CellFromAttribute('x', 0x70, true), (Cell{'x', 0, 7, false, false, false}));
  EXPECT_EQ(CellFromAttribute('x', 0x00, true), (Cell{' ', 0, 0, false, false, false}));  // shows nothing
}

// A colour page on a terminal without colours, cell by cell: reverse where
// the background is the brighter, bold for a bright foreground, a cell of
// one colour blank (in reverse on a light background), and what only its
// background sets apart the other way round.
TEST(Colours, ColourAttributesOnAMonochromeTerminal) {
  const Cell normal{'x', 7, 0, false, false, false}, bright{'x', 15, 0, false, false, false},
      reverse{'x', 0, 7, false, false, false}, blank{' ', 7, 0, false, false, false},
      lightBlank{' ', 0, 7, false, false, false};
  struct {
    uint8_t attr;
    bool setApart;
    Cell want;
    // clang-format off
  } cases[] = {
      {0x34, false, reverse},     // red on cyan: the screen behind the windows
      {0x47, false, normal},      // light grey on red: a list's items
      {0x4F, false, bright},      // white on red: frames, window insides, titles
      {0x1A, false, bright},      // light green on blue ...
      {0x1A, true, reverse},      // ... as the highlight bar or input field among the items
      {0x34, true, normal},
      {0x70, false, reverse},
      {0x09, false, bright},      // light blue on black: shadows
      {0x33, false, lightBlank},  // cyan on cyan: blanks over a message on the cyan screen
      {0x44, false, blank},       // red on red: behind a list's items
      {0x00, false, blank},
      {0x07, false, normal},
      {0x8F, false, Cell{'x', 15, 0, true, false, false}},  // blinking
  };
  // clang-format on
  for (auto& c : cases)
    EXPECT_EQ(MonochromeTerminalCell('x', c.attr, c.setApart), c.want) << std::hex << int(c.attr) << " " << c.setApart;
}

// The program's list on a terminal without colours: the highlight bar and
// the input field stand in reverse among items in normal and window text in
// bold; a monochrome mode's page is shown as the monochrome adapter does.
TEST(TextFrame, TheHighlightStandsOutOnAMonochromeTerminal) {
  Screen s;
  for (int r = 4; r <= 10; ++r)
    for (int c = 20; c <= 40; ++c) s.Put(r, c, ' ', 0x4F);  // a window
  for (int r = 5; r <= 9; ++r)
    for (int c = 22; c <= 30; ++c) s.Put(r, c, 'i', r == 7 ? 0x1A : 0x47);  // items, the bar on row 7
  s.Put(4, 22, 'T', 0x4F);                                                  // a title on the frame's row
  for (int c = 32; c <= 38; ++c) s.Put(8, c, ' ', 0x1A);                    // an empty input field
  Frame f = BuildTextFrame(s.pc, 80, 25, true);
  EXPECT_EQ(f.At(6, 25), (Cell{'i', 0, 7, false, false, false}));   // the bar (row 7): reverse
  EXPECT_EQ(f.At(5, 25), (Cell{'i', 7, 0, false, false, false}));   // an item: normal
  EXPECT_EQ(f.At(3, 21), (Cell{'T', 15, 0, false, false, false}));  // the title: bold
  EXPECT_EQ(f.At(7, 35), (Cell{' ', 0, 7, false, false, false}));   // the field: visible
  s.pc.video.SetTextMode(7);
  const uint16_t segment = s.pc.video.ActivePageSegment(), bar = uint16_t((6 * 80 + 25) * 2);
  s.pc.memory.Write8(segment, bar, 'i');
  s.pc.memory.Write8(segment, uint16_t(bar + 1), 0x1A);
  EXPECT_EQ(BuildTextFrame(s.pc, 80, 25, true).At(6, 25), (Cell{'i', 15, 0, false, false, false}));
}

TEST(TextFrame, PageCentredWithPointerAndCursor) {
  Screen s;
  s.Put(1, 1, 'A', 0x1E);
  s.Put(4, 6, 'B', 0x4F);
  s.pc.mouse.Show();
  s.pc.mouse.HostMoveTo(5 * 8, 3 * 8);  // row 4, column 6
  s.pc.video.SetCursorPosition(0, 24, 79);
  Frame f = BuildTextFrame(s.pc, 100, 30);
  ASSERT_EQ(f.width, 100);
  EXPECT_TRUE(f.At(1, 9).plain);
  EXPECT_EQ(f.At(2, 10), CellFromAttribute('A', 0x1E, false));
  // (cell AND 77FFh) XOR 7700h: 'B' in 4Fh becomes 'B' in 30h.
  EXPECT_EQ(f.At(2 + 3, 10 + 5), CellFromAttribute('B', 0x30, false));
  EXPECT_TRUE(f.cursorVisible);
  EXPECT_EQ(f.cursorRow, 2 + 24);
  EXPECT_EQ(f.cursorColumn, 10 + 79);
  EXPECT_EQ(f.cursorStyle, CursorStyle::kUnderline);
}

TEST(TextFrame, CursorShapes) {
  struct {
    uint8_t start, end;
    bool visible;
    CursorStyle style;
    // clang-format off
  } cases[] = {
      {14, 15, true, CursorStyle::kUnderline}, {0, 15, true, CursorStyle::kBlock},
      {8, 15, true, CursorStyle::kBlock},      {0x20, 0, false, CursorStyle::kBlock},
      {0x26, 0x07, false, CursorStyle::kUnderline}, {9, 3, false, CursorStyle::kUnderline},
  };
  // clang-format on
  for (auto& c : cases) {
    Screen s;
    s.pc.video.SetCursorShape(c.start, c.end);
    Frame f = BuildTextFrame(s.pc, 80, 25);
    EXPECT_EQ(f.cursorVisible, c.visible) << int(c.start) << "-" << int(c.end);
    if (c.visible) {
      EXPECT_EQ(f.cursorStyle, c.style) << int(c.start) << "-" << int(c.end);
    }
  }
}

TEST(TextFrame, TooSmallShowsTheSizeNeeded) {
  Screen s;
  Frame f = BuildTextFrame(s.pc, 60, 20);
  std::string text;
  for (auto& c : f.cells) text += char(c.ch);
  EXPECT_NE(text.find("at least 80 x 25"), std::string::npos);
  EXPECT_NE(text.find("this one has 60 x 20"), std::string::npos);
  EXPECT_FALSE(f.cursorVisible);
}

TEST(FrameWriter, OneChangedCellCostsFewBytes) {
  Screen s;
  FrameWriter w(ColourDepth::kDirect);
  const std::string first = w.Render(BuildTextFrame(s.pc, 80, 25));
  EXPECT_GT(first.size(), 2000u);                         // the whole page
  EXPECT_EQ(w.Render(BuildTextFrame(s.pc, 80, 25)), "");  // nothing changed
  s.Put(10, 20, 0xDB, 0x1E);
  const std::string one = w.Render(BuildTextFrame(s.pc, 80, 25));
  EXPECT_LT(one.size(), 80u) << one;
  EXPECT_NE(one.find("\x1b[10;20H"), std::string::npos);
  EXPECT_NE(one.find(Cp437ToUtf8(0xDB)), std::string::npos);
  // Moving the highlight bar of a picker: two rows of 20 cells change.
  for (int c = 1; c <= 20; ++c) s.Put(5, c, 'x', 0x1A), s.Put(6, c, 'y', 0x47);
  w.Render(BuildTextFrame(s.pc, 80, 25));
  for (int c = 1; c <= 20; ++c) s.Put(5, c, 'x', 0x47), s.Put(6, c, 'y', 0x1A);
  const std::string bar = w.Render(BuildTextFrame(s.pc, 80, 25));
  EXPECT_LT(bar.size(), 200u);
}

// A page like the file list: a blue page, a double-lined box of names in
// columns with a separator drawn in the background's colour, a highlight
// bar, a status line; `shift` moves the names.
void FileListPage(Screen& s, int shift) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) s.Put(r, c, ' ', 0x17);
  for (int c = 4; c <= 77; ++c) s.Put(3, c, 0xCD, 0x1F), s.Put(22, c, 0xCD, 0x1F);
  for (int r = 4; r <= 21; ++r) s.Put(r, 4, 0xBA, 0x1F), s.Put(r, 77, 0xBA, 0x1F);
  for (int n = 0; n < 40 - shift; ++n) {
    const std::string name = "PIC" + std::to_string(n + shift) + ".GIF";
    for (size_t k = 0; k < name.size(); ++k) s.Put(5 + n % 16, 8 + n / 16 * 18 + int(k), uint8_t(name[k]), 0x1E);
  }
  for (int r = 4; r <= 21; ++r) s.Put(r, 24, 0xDB, 0x11), s.Put(r, 25, 0xDB, 0x11);  // a separator blue on blue
  for (int c = 7; c <= 20; ++c) s.Put(5, c, ' ', 0x70);
  for (int c = 1; c <= 80; ++c) s.Put(25, c, ' ', 0x70);
  for (int c = 2; c <= 30; ++c) s.Put(25, c, uint8_t("Select a file, Enter shows it"[c - 2]), 0x70);
}

// What a terminal shows for a frame, in the screen model's terms: the
// character (a cell of one colour on itself shows none) and the colours as
// the depth sends them (the model keeps no bold: kEight's bright
// foregrounds count as their normal colour).
std::string Expected(const Frame& frame, ColourDepth depth) {
  auto colour = [&](int index) {
    if (depth == ColourDepth::kDirect) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%06x", VgaColour(index));
      return "r" + std::string(hex);
    }
    // The terminal's colour numbers count red 1, green 2, blue 4.
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return "i" + std::to_string(kAnsi[index & 7] + (depth == ColourDepth::kEight ? 0 : index & 8));
  };
  std::string out;
  for (int r = 0; r < frame.height; ++r) {
    for (int c = 0; c < frame.width; ++c) {
      const Cell& cell = frame.At(r, c);
      const uint32_t ch = cell.ch == ' ' || (!cell.plain && cell.fg == cell.bg) ? ' ' : Cp437ToUnicode(cell.ch);
      const std::string fg = ch == ' ' ? "-" : cell.plain ? "d" : colour(cell.fg);
      out += "[" + std::to_string(ch) + " " + fg + " " + (cell.plain ? "d" : colour(cell.bg)) + "]";
    }
    out += "\n";
  }
  return out;
}

// Where erased cells take the current background and REP repeats a
// character, a page drawn whole (the first time, or after a picture) sends
// its runs of blanks as erases and its lines as repeats, and a page without
// margins is cleared in its most common colour: under two thirds of the
// bytes, and the terminal shows exactly what the cell-by-cell frame shows,
// the changes after it as well.
TEST(FrameWriter, ErasesAndRepeatsWhereTheTerminalHasThem) {
  for (ColourDepth depth : {ColourDepth::kDirect, ColourDepth::kSixteen, ColourDepth::kEight}) {
    for (const auto& [columns, rows] : {std::pair{80, 25}, std::pair{100, 30}}) {
      SCOPED_TRACE(std::to_string(int(depth)) + " " + std::to_string(columns));
      WriterTraits erasing;
      erasing.depth = depth;
      erasing.eraseFills = erasing.repeat = true;
      FrameWriter cells(depth), erases(erasing);
      test::ScreenModel cellScreen(columns, rows), eraseScreen(columns, rows);
      Screen s;
      for (int shift : {0, 0, 7, 0}) {
        FileListPage(s, shift);
        const Frame frame = BuildTextFrame(s.pc, columns, rows);
        if (shift == 0) {
          cells.Invalidate();  // as after a picture
          erases.Invalidate();
        }
        const std::string sent = erases.Render(frame), reference = cells.Render(frame);
        if (shift == 0) {
          EXPECT_LT(sent.size() * 3, reference.size() * 2);
        }
        cellScreen.Feed(reference);
        eraseScreen.Feed(sent);
        ASSERT_EQ(eraseScreen.Describe(0, 0, rows, columns), cellScreen.Describe(0, 0, rows, columns));
        // The first row that differs from what the frame shows, if any.
        std::istringstream shown(eraseScreen.Describe(0, 0, rows, columns)), wanted(Expected(frame, depth));
        for (std::string got, want; std::getline(wanted, want);) {
          std::getline(shown, got);
          ASSERT_EQ(got, want);
        }
      }
    }
  }
}

// From one cell to the next only the colours that change are sent; a
// rendition that goes (bold for a bright foreground on eight colours,
// blink) takes a reset and the colours whole.
TEST(FrameWriter, ColoursChangeWithoutAResetUnlessARenditionGoes) {
  const struct {
    ColourDepth depth;
    uint8_t from, to;
    const char* between;
    // clang-format off
  } cases[] = {
      {ColourDepth::kSixteen, 0x1F, 0x1E, "\x1b[93m"},
      {ColourDepth::kDirect, 0x1F, 0x2F, "\x1b[48;2;0;170;0m"},
      {ColourDepth::kEight, 0x17, 0x1F, "\x1b[1m"},
      {ColourDepth::kEight, 0x1F, 0x17, "\x1b[0;37;44m"},
      {ColourDepth::kSixteen, 0x9F, 0x1F, "\x1b[0;97;44m"},
      {ColourDepth::kSixteen, 0x1F, 0x9F, "\x1b[5m"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    Screen s;
    s.Put(1, 1, 'X', c.from);
    s.Put(1, 2, 'Y', c.to);
    FrameWriter w(c.depth);
    const std::string out = w.Render(BuildTextFrame(s.pc, 80, 25));
    const size_t x = out.find('X'), y = out.find('Y');
    ASSERT_LT(x, y);
    EXPECT_EQ(out.substr(x + 1, y - x - 1), c.between);
  }
}

TEST(FrameWriter, PageBytesNeverReachTheTerminalRaw) {
  Screen s;
  // Every attribute but those of one colour on itself, which show no character.
  for (int i = 0; i < 256; ++i) {
    const bool unseen = (i & 0x0F) == ((i >> 4) & 0x07);
    s.Put(1 + i / 80, 1 + i % 80, uint8_t(i), uint8_t(unseen ? i ^ 0x08 : i));
  }
  for (ColourDepth depth : {ColourDepth::kDirect, ColourDepth::kSixteen, ColourDepth::kEight}) {
    FrameWriter w(depth);
    std::string out = w.Render(BuildTextFrame(s.pc, 80, 25));
    // Take out the writer's own sequences: what remains is UTF-8 text only.
    out = std::regex_replace(out, std::regex("\x1b\\[[0-9;?]*[ -/]*[@-~]"), "");
    for (unsigned char c : out) {
      ASSERT_FALSE(c < 0x20 && c != '\r') << "raw control byte " << int(c);
      ASSERT_NE(c, 0x7F);
    }
    std::string all;
    for (int i = 1; i < 255; ++i) all += Cp437ToUtf8(uint8_t(i));
    EXPECT_NE(out.find(all.substr(0, 60)), std::string::npos);
  }
}

TEST(FrameWriter, CursorFollowsTheBios) {
  Screen s;
  FrameWriter w(ColourDepth::kSixteen);
  w.Render(BuildTextFrame(s.pc, 80, 25));
  s.pc.video.SetCursorPosition(0, 2, 3);
  EXPECT_EQ(w.Render(BuildTextFrame(s.pc, 80, 25)), "\x1b[3;4H");
  s.pc.video.SetCursorShape(0, 15);
  EXPECT_EQ(w.Render(BuildTextFrame(s.pc, 80, 25)), "\x1b[1 q");
  s.pc.video.SetCursorShape(0x20, 0);
  EXPECT_EQ(w.Render(BuildTextFrame(s.pc, 80, 25)), "\x1b[?25l");
}

}  // namespace
}  // namespace frontend
