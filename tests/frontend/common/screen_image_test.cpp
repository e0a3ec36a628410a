// The screen image pixel by pixel: glyphs and colours, the ninth column, blink
// phases, cursor lines, pointer masks, MDA attributes and graphics modes.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "frontend/common/cp437.h"
#include "frontend/common/font.h"
#include "frontend/common/screen_image.h"
#include "support/fake_host.h"

namespace {

using frontend::Cp437Font;
using frontend::Cp437ToUnicode;
using frontend::CursorLines;
using frontend::Damage;
using frontend::Font;
using frontend::GlyphBits;
using frontend::GlyphSet;
using frontend::Image;
using frontend::kCellHeight;
using frontend::kCellWidth;
using frontend::kCursorBlinkHalfMs;
using frontend::kGlyphRows;
using frontend::kTextBlinkHalfMs;
using frontend::LoadFont;
using frontend::MdaAttribute;
using frontend::Monitor;
using frontend::MonitorOf;
using frontend::MonoAttribute;
using frontend::MsToNextBlink;
using frontend::ParsePsf;
using frontend::ParseUnifontHex;
using frontend::RenderGraphics;
using frontend::RenderScreen;
using frontend::RenderText;
using frontend::TextCell;
using frontend::TextColours;
using frontend::TextView;
using frontend::ViewOf;

// A font in which every glyph is its own code in the top row and a
// recognisable pattern below: row y holds code XOR y * 0x11.
Font PatternFont() {
  Font f;
  for (int c = 0; c < 256; ++c)
    for (int y = 0; y < kGlyphRows; ++y) f.glyphs[size_t(c)][size_t(y)] = uint8_t(c ^ (y * 0x11));
  return f;
}

TextView OneCellView(uint8_t character, uint8_t attribute, int columns = 80) {
  TextView v;
  v.page.columns = columns;
  v.page.cells.assign(size_t(v.page.rows) * columns, TextCell{' ', 0x07});
  v.page.cells[size_t(2) * columns + 3] = {character, attribute};  // row 2, column 3
  return v;
}

const auto& kVga = TextColours(Monitor::kColour);

// Checks the 9 x 16 (or 18 x 16) pixels of cell (2, 3) against the glyph.
void ExpectCell(const Image& img, const Font& font, uint8_t ch, uint32_t fg, uint32_t bg, bool ninthRepeats,
                int scale = 1) {
  const GlyphBits& g = font.glyphs[ch];
  for (int y = 0; y < kCellHeight; ++y)
    for (int x = 0; x < kCellWidth; ++x) {
      const bool on = x < 8 ? (g[size_t(y)] >> (7 - x)) & 1 : ninthRepeats && (g[size_t(y)] & 1);
      for (int s = 0; s < scale; ++s) {
        const int px = 3 * kCellWidth * scale + x * scale + s, py = 2 * kCellHeight + y;
        ASSERT_EQ(img.At(px, py), on ? fg : bg) << "code " << int(ch) << " pixel " << x << "," << y;
      }
    }
}

TEST(ScreenImage, TextPageIsNineBySixteenCellsInTheVgaPalette) {
  const Font font = PatternFont();
  Image img;
  RenderText(OneCellView('A', 0x1E), font, img);
  EXPECT_EQ(img.width, 720);
  EXPECT_EQ(img.height, 400);
  ExpectCell(img, font, 'A', 0xFFFF55, 0x0000AA, false);  // yellow on blue
  // The exact 16 colours of the VGA's text palette.
  const uint32_t want[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                             0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kVga[size_t(i)], want[i]) << i;
}

TEST(ScreenImage, NinthColumnRepeatsTheEighthForC0ToDF) {
  const Font font = PatternFont();
  const struct {
    uint8_t code;
    bool repeats;
  } cases[] = {{0xB3, false}, {0xBF, false}, {0xC0, true},  {0xC4, true},
               {0xDB, true},  {0xDF, true},  {0xE0, false}, {0x01, false}};
  for (const auto& c : cases) {
    Image img;
    RenderText(OneCellView(c.code, 0x07), font, img);
    ExpectCell(img, font, c.code, kVga[7], kVga[0], c.repeats);
  }
}

TEST(ScreenImage, FortyColumnsDoubleEachPixel) {
  const Font font = PatternFont();
  Image img;
  RenderText(OneCellView(0xC9, 0x4F, 40), font, img);
  EXPECT_EQ(img.width, 720);
  ExpectCell(img, font, 0xC9, kVga[15], kVga[4], true, 2);
}

TEST(ScreenImage, BlinkShowsTheBackgroundInItsOffPhase) {
  const Font font = PatternFont();
  TextView v = OneCellView('B', 0x9E);  // blinking yellow on blue
  Image img;
  RenderText(v, font, img);
  ExpectCell(img, font, 'B', kVga[14], kVga[1], false);
  v.blinkShown = false;
  RenderText(v, font, img);
  ExpectCell(img, font, 'B', kVga[1], kVga[1], false);
  // A cell without bit 7 stays.
  v = OneCellView('B', 0x1E);
  v.blinkShown = false;
  RenderText(v, font, img);
  ExpectCell(img, font, 'B', kVga[14], kVga[1], false);
}

TEST(ScreenImage, BlinkPhasesFollowTheClock) {
  testing_support::TestPc t;
  auto& pc = t.pc;
  pc.video.SetCursorShape(0x20, 0);                // no cursor
  EXPECT_EQ(MsToNextBlink(ViewOf(pc, 0), 0), -1);  // nothing blinks
  pc.memory.Write16(0xB800, 0, 0x9E41);
  EXPECT_TRUE(ViewOf(pc, 0).blinkShown);
  EXPECT_TRUE(ViewOf(pc, kTextBlinkHalfMs - 1).blinkShown);
  EXPECT_FALSE(ViewOf(pc, kTextBlinkHalfMs).blinkShown);
  EXPECT_TRUE(ViewOf(pc, 2 * kTextBlinkHalfMs).blinkShown);
  EXPECT_EQ(MsToNextBlink(ViewOf(pc, 100), 100), kTextBlinkHalfMs - 100);
  pc.video.SetCursorShape(6, 7);
  EXPECT_TRUE(ViewOf(pc, 0).cursor.shown);
  EXPECT_FALSE(ViewOf(pc, kCursorBlinkHalfMs).cursor.shown);
  EXPECT_EQ(MsToNextBlink(ViewOf(pc, 100), 100), kCursorBlinkHalfMs - 100);
  // About 1.9 Hz for characters, twice that for the cursor.
  EXPECT_NEAR(1000.0 / (2 * kTextBlinkHalfMs), 1.875, 0.01);
  EXPECT_NEAR(1000.0 / (2 * kCursorBlinkHalfMs), 3.75, 0.03);
}

TEST(ScreenImage, RedrawingOnlyWhatChangedGivesTheWholeDrawing) {
  const Font font = PatternFont();
  TextView before = OneCellView('x', 0x9E);
  before.cursor = {true, true, 10, 10, 14, 15};
  Image incremental;
  RenderText(before, font, incremental);
  const struct {
    const char* what;
    std::function<void(TextView&)> change;
    Damage want;  // the pixels redrawn
  } cases[] = {
      {"nothing", [](TextView&) {}, {}},
      {"a character", [](TextView& v) { v.page.cells[size_t(5) * 80].character = 'y'; }, {0, 80, 9, 96}},
      {"blink phase", [](TextView& v) { v.blinkShown = false; }, {27, 32, 36, 48}},
      {"cursor phase", [](TextView& v) { v.cursor.shown = false; }, {90, 160, 99, 176}},
      {"cursor moves", [](TextView& v) { v.cursor.row = 20, v.cursor.column = 2; }, {18, 160, 99, 336}},
  };
  for (const auto& c : cases) {
    TextView now = before;
    c.change(now);
    Image previous = incremental, whole;
    const Damage d = RenderText(now, font, previous, &before);
    RenderText(now, font, whole);
    EXPECT_EQ(previous.pixels, whole.pixels) << c.what;
    if (c.want.Empty()) {
      EXPECT_TRUE(d.Empty()) << c.what;
    } else {
      EXPECT_EQ((std::array{d.left, d.top, d.right, d.bottom}),
                (std::array{c.want.left, c.want.top, c.want.right, c.want.bottom}))
          << c.what;
    }
  }
}

TEST(ScreenImage, BlinkPhasesAloneRedrawOnlyTheCellsTheyChange) {
  // Blinking cells at (2, 3) and (20, 70), the cursor at (10, 10): each
  // moment's drawing from the one before equals the whole drawing then.
  const Font font = PatternFont();
  TextView view = OneCellView('x', 0x9E);
  view.page.cells[size_t(20) * 80 + 70] = {'y', 0xC1};
  view.cursor = {true, true, 10, 10, 14, 15};
  Image img;
  RenderText(view, font, img);
  const Damage cursor{90, 160, 99, 176}, characters{27, 32, 639, 336}, both{27, 32, 639, 336};
  const struct {
    uint64_t ms;
    bool blinkShown, cursorShown;
    Damage want;
    // clang-format off
  } moments[] = {
      {100, true, true, {}},                                         // no phase changed
      {kCursorBlinkHalfMs, true, false, cursor},                     // the cursor goes off
      {2 * kCursorBlinkHalfMs, true, true, cursor},                  // ... and on
      {kTextBlinkHalfMs, false, true, characters},                   // the characters go off
      {3 * kCursorBlinkHalfMs + 1, false, false, cursor},
      {2 * kTextBlinkHalfMs, true, true, both},                      // both at once
      {7 * kCursorBlinkHalfMs, false, false, both},
  };
  // clang-format on
  for (const auto& m : moments) {
    const Damage d = RenderBlinkPhases(view, font, img, m.ms);
    EXPECT_EQ(view.blinkShown, m.blinkShown) << m.ms;
    EXPECT_EQ(view.cursor.shown, m.cursorShown) << m.ms;
    Image whole;
    RenderText(view, font, whole);
    EXPECT_EQ(img.pixels, whole.pixels) << m.ms;
    if (m.want.Empty()) {
      EXPECT_TRUE(d.Empty()) << m.ms;
    } else {
      EXPECT_EQ((std::array{d.left, d.top, d.right, d.bottom}),
                (std::array{m.want.left, m.want.top, m.want.right, m.want.bottom}))
          << m.ms;
    }
  }
  // An image that does not show the view yet (another size) gets all of it.
  Image empty, whole;
  const Damage d = RenderBlinkPhases(view, font, empty, kTextBlinkHalfMs);
  EXPECT_EQ((std::array{d.left, d.top, d.right, d.bottom}), (std::array{0, 0, 720, 400}));
  RenderText(view, font, whole);
  EXPECT_EQ(empty.pixels, whole.pixels);
}

TEST(ScreenImage, CursorLinesFromTheBiosShape) {
  const struct {
    uint8_t start, end;
    int charHeight;
    bool shown;
    int top, bottom;
    // clang-format off
  } cases[] = {
      {14, 15, 16, true, 14, 15},  // VGA default
      {6, 7, 16, true, 12, 15},    // CGA shape on a VGA: emulated
      {3, 7, 16, true, 6, 15},     // insert shape
      {0, 15, 16, true, 0, 15},    // block
      {12, 13, 14, true, 13, 15},  // MDA / EGA underline
      {6, 13, 14, true, 6, 15},
      {6, 7, 8, true, 12, 15},     // CGA
      {0x20, 7, 16, false, 0, 0},  // bit 5 hides it
      {7, 6, 16, false, 0, 0},     // start below end
  };
  // clang-format on
  for (const auto& c : cases) {
    int top = -1, bottom = -1;
    EXPECT_EQ(CursorLines(c.start, c.end, c.charHeight, top, bottom), c.shown) << int(c.start) << "-" << int(c.end);
    if (c.shown) {
      EXPECT_EQ(std::make_pair(top, bottom), std::make_pair(c.top, c.bottom)) << int(c.start);
    }
  }
  // Drawn over the whole cell width in its foreground colour.
  const Font font = PatternFont();
  TextView v = OneCellView(' ', 0x1E);
  v.page.cells[size_t(2) * 80 + 3].character = 0;
  v.cursor = {true, true, 2, 3, 13, 14};
  Image img;
  RenderText(v, font, img);
  for (int y = 0; y < kCellHeight; ++y)
    for (int x = 0; x < kCellWidth; ++x) {
      const bool glyph = x < 8 && (font.glyphs[0][size_t(y)] >> (7 - x)) & 1;
      const uint32_t want = (y == 13 || y == 14 || glyph) ? kVga[14] : kVga[1];
      ASSERT_EQ(img.At(3 * 9 + x, 2 * 16 + y), want) << x << "," << y;
    }
}

TEST(ScreenImage, PointerIsTheDriversMasksOnItsCell) {
  testing_support::TestPc t;
  auto& pc = t.pc;
  pc.video.SetCursorShape(0x20, 0);
  pc.memory.Write16(0xB800, uint16_t((2 * 80 + 3) * 2), 0x1E41);  // 'A' yellow on blue
  int16_t buttons;
  pc.mouse.Reset(buttons);
  pc.mouse.Show();
  pc.mouse.HostMoveTo(3 * 8, 2 * 8);
  const Font font = PatternFont();
  const struct {
    uint16_t screen, cursor;
    uint8_t ch, fg, bg;
    // clang-format off
  } cases[] = {
      {0x77FF, 0x7700, 'A', 1, 6},      // the driver's default: colours inverted, no intensity
      {0x00FF, 0x4F00, 'A', 15, 4},     // fixed colours, character kept
      {0xFFFF, 0x0000, 'A', 14, 1},     // leaves the cell as it is
      {0x0000, 0x7018, 0x18, 0, 7},     // a character of its own
  };
  // clang-format on
  for (const auto& c : cases) {
    pc.mouse.SetTextPointer(0, c.screen, c.cursor);
    Image img;
    RenderScreen(pc, font, 0, img);
    ExpectCell(img, font, c.ch, kVga[c.fg], kVga[c.bg], false);
  }
  pc.mouse.Hide();
  Image img;
  RenderScreen(pc, font, 0, img);
  ExpectCell(img, font, 'A', kVga[14], kVga[1], false);
}

TEST(ScreenImage, MonochromeAttributesAsAnMdaShowsThem) {
  const struct {
    uint8_t attr;
    MonoAttribute want;
  } cases[] = {
      {0x07, {7, 0, false, false}},  {0x0F, {15, 0, false, false}}, {0x01, {7, 0, true, false}},
      {0x09, {15, 0, true, false}},  {0x70, {0, 7, false, false}},  {0xF0, {0, 7, false, true}},
      {0x00, {0, 0, false, false}},  {0x08, {0, 0, false, false}},  {0x87, {7, 0, false, true}},
      {0x1F, {15, 0, false, false}}, {0x71, {7, 0, true, false}},   {0x4E, {15, 0, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(MdaAttribute(c.attr), c.want) << std::hex << int(c.attr);
  // Drawn in the phosphor's colours, the underline on the cell's last line.
  const Font font = PatternFont();
  TextView v = OneCellView('u', 0x09);
  v.monitor = Monitor::kGreen;
  v.monochromeAttributes = true;
  Image img;
  RenderText(v, font, img);
  const auto& green = TextColours(Monitor::kGreen);
  for (int x = 0; x < kCellWidth; ++x) EXPECT_EQ(img.At(27 + x, 32 + 15), green[15]);
  EXPECT_EQ(img.At(27, 32), (font.glyphs['u'][0] & 0x80) ? green[15] : green[0]);
  EXPECT_NE(green[7], green[15]);
  EXPECT_NE(TextColours(Monitor::kAmber)[15], green[15]);
  EXPECT_EQ(MonitorOf(*machine::FindAdapterProfile("mda")), Monitor::kGreen);
  EXPECT_EQ(MonitorOf(*machine::FindAdapterProfile("hercules")), Monitor::kAmber);
  EXPECT_EQ(MonitorOf(*machine::FindAdapterProfile("vga")), Monitor::kColour);
}

machine::GraphicsModeInfo Mode(int w, int h, int colours, int visible = 0) {
  machine::GraphicsModeInfo m;
  m.kitMode = 20;
  m.biosMode = 0x12;
  m.width = w;
  m.height = h;
  m.colours = colours;
  m.visibleRows = visible;
  return m;
}

TEST(ScreenImage, GraphicsModesAtTheirSizeInTheirPalette) {
  testing_support::TestPc t;
  auto& video = t.pc.video;
  // 16 colours: colour numbers above 15 wrap as the planes do.
  video.SetGraphicsMode(Mode(640, 480, 16));
  video.Palette()[5] = {0x12, 0x34, 0x56};
  video.Palette()[15] = {0xFF, 0xFF, 0xFF};
  video.Pixels()[0] = 5;
  video.Pixels()[641] = 21;
  video.Pixels()[639] = 15;
  Image img;
  RenderGraphics(video, Monitor::kColour, img);
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 480);
  EXPECT_EQ(img.At(0, 0), 0x123456u);
  EXPECT_EQ(img.At(1, 1), 0x123456u);
  EXPECT_EQ(img.At(639, 0), 0xFFFFFFu);
  EXPECT_EQ(img.At(2, 0), 0u);
  // 256 colours, with rows past the video memory black.
  video.SetGraphicsMode(Mode(320, 200, 256, 100));
  for (int i = 0; i < 256; ++i) video.Palette()[size_t(i)] = {uint8_t(i), uint8_t(255 - i), 0x3F};
  for (size_t i = 0; i < video.Pixels().size(); ++i) video.Pixels()[i] = uint8_t(i);
  RenderGraphics(video, Monitor::kColour, img);
  EXPECT_EQ(img.width, 320);
  EXPECT_EQ(img.height, 200);
  for (int x : {0, 1, 200, 255, 300})
    EXPECT_EQ(img.At(x, 0), uint32_t(x & 255) << 16 | uint32_t(255 - (x & 255)) << 8 | 0x3F);
  EXPECT_EQ(img.At(5, 99), uint32_t((99 * 320 + 5) & 255) << 16 | uint32_t(255 - ((99 * 320 + 5) & 255)) << 8 | 0x3F);
  EXPECT_EQ(img.At(5, 100), 0u);
  // A monochrome monitor shows white in its phosphor.
  video.SetGraphicsMode(Mode(720, 348, 2));
  video.Palette()[1] = {0xFF, 0xFF, 0xFF};
  video.Pixels()[0] = 1;
  RenderGraphics(video, Monitor::kAmber, img);
  EXPECT_EQ(img.At(0, 0), TextColours(Monitor::kAmber)[15]);
  EXPECT_EQ(img.At(1, 0), 0u);
}

TEST(Font, PsfAndUnifontHexGiveGlyphsByCharacter) {
  // PSF1 with a Unicode table: glyph 0 is 'A' and also U+0391, glyph 1 a sequence only.
  std::string psf = {0x36, 0x04, 0x02, 16};
  for (int g = 0; g < 256; ++g)
    for (int y = 0; y < 16; ++y) psf += char(g == 0 ? 0x18 : g);
  auto u16 = [&](unsigned v) { psf += char(v & 0xFF), psf += char(v >> 8); };
  u16('A'), u16(0x391), u16(0xFFFF);
  u16(0xFFFE), u16('e'), u16(0x301), u16(0xFFFF);
  for (int g = 2; g < 256; ++g) u16(0xFFFF);
  GlyphSet set;
  ASSERT_TRUE(ParsePsf(psf, set));
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(set.at('A')[0], 0x18);
  EXPECT_EQ(set.at(0x391)[15], 0x18);
  EXPECT_FALSE(ParsePsf(psf.substr(0, 100), set));
  // PSF2: the table in UTF-8, FEh starting a sequence, FFh ending a glyph's list.
  std::string psf2 = "\x72\xB5\x4A\x86";
  auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) psf2 += char((v >> (8 * k)) & 0xFF);
  };
  u32(0), u32(32), u32(1), u32(2), u32(16), u32(16), u32(8);  // version, header, table, 2 glyphs, 16 bytes, 16 x 8
  psf2 += std::string(16, '\x11') + std::string(16, '\x22');
  psf2 +=
      "\xC3\xA9"
      "\xFE"
      "e\xCC\x81"
      "\xFF";  // glyph 0: é, and e + combining acute
  psf2 +=
      "\xE2\x96\x92"
      "\xFF";  // glyph 1: ▒
  GlyphSet set2;
  ASSERT_TRUE(ParsePsf(psf2, set2));
  EXPECT_EQ(set2.size(), 2u);
  EXPECT_EQ(set2.at(U'é')[0], 0x11);
  EXPECT_EQ(set2.at(U'▒')[15], 0x22);
  EXPECT_FALSE(ParsePsf(psf2.substr(0, 40), set2));
  // Unifont: wide glyphs and characters outside the code page are left out.
  GlyphSet hex;
  ParseUnifontHex(
      "0041:00000000183C66667E66666666000000\n"
      "00E9:0000000000000000000000000000000000000000000000000000000000000000\n"
      "0398:000000003C66C3C3FFC3C3663C000000\n"
      "4E00:00000000000000000000000000000000\n",
      hex);
  EXPECT_EQ(hex.size(), 2u);
  EXPECT_EQ(hex.at(0x398)[4], 0x3C);
  // Each code from the first set that has it; a code in none is named.
  int missing = -1;
  EXPECT_FALSE(Cp437Font({&set, &hex}, missing));
  EXPECT_EQ(missing, 0);
  GlyphSet all;
  for (int c = 0; c < 256; ++c) all.emplace(Cp437ToUnicode(uint8_t(c)), GlyphBits{uint8_t(c)});
  auto font = Cp437Font({&set, &hex, &all}, missing);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->glyphs['A'][0], 0x18);   // from the PSF
  EXPECT_EQ(font->glyphs[0xE9][4], 0x3C);  // Θ from Unifont
  EXPECT_EQ(font->glyphs[0x82][0], 0x82);  // é from the last
}

TEST(Font, InstalledFontsCoverTheCodePage) {
  std::string error;
  auto font = LoadFont(error);
  ASSERT_TRUE(font) << error;
  GlyphBits full;
  full.fill(0xFF);
  EXPECT_EQ(font->glyphs[0xDB], full);
  EXPECT_EQ(font->glyphs[' '], GlyphBits{});
  for (int code : {0x10, 0x11, 0x86, 0x8D, 0x8F, 0x95, int('A')})  // the first ones the VGA console font lacks
    EXPECT_NE(font->glyphs[size_t(code)], GlyphBits{}) << code;
}

}  // namespace
