#include "display/gif_screen.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "display/gif_header.h"
#include "display/mode_catalogue.h"
#include "textui/input_loop.h"
#include "textui/look.h"

namespace display {

namespace {

using textui::kCyan;
using textui::kDoubleClick;
using textui::kEnter;
using textui::kHighlightColour;
using textui::kItemColour;
using textui::kLightRed;
using textui::kListGround;
using textui::kMessageColour;
using textui::kNoCharacter;
using textui::kScreenRows;
using textui::kShade;
using textui::kShadowColour;
using textui::kSingleLine;
using textui::kWindowColour;

// The menu: one column of lines from row 7, column 15; its shadow reaches
// two rows below the frame.
constexpr int16_t kMenuTop = 7;
constexpr int16_t kMenuLeft = 15;
constexpr int16_t kMenuRight = int16_t(kMenuLeft + kAutoMenuLine.size() - 1);
// The numbers that a menu line may hold and that are taken as kit modes.
constexpr int16_t kFirstMode = 7;
constexpr int16_t kLastMode = 29;
constexpr int16_t kPauseTicks = 40;
// The facts panel: five lines of 23 columns from row 12, column 51.
constexpr int kPanelTop = 12;
constexpr int kPanelLeft = 51;
constexpr int kPanelLines = 5;
constexpr int kPanelWidth = 23;
constexpr int kModeDigits = 5;

// The number in the first five characters of a menu line, leading blanks skipped.
int16_t ModeOfLine(const std::string& line) { return int16_t(std::atoi(line.substr(0, kModeDigits).c_str())); }

// A value of the facts panel: a sign position (blank) and the digits. The
// panel has room for four digits after the sign; a value of five (a width
// or height past 9999) goes without its sign blank, so that it ends in the
// panel's last column as a value of four does and leaves its frame whole.
constexpr size_t kPanelDigits = 4;
std::string Number(long value) {
  std::string digits = std::to_string(value);
  return digits.size() > kPanelDigits ? digits : " " + digits;
}

// The menu's lines: the catalogue's modes the hardware has, then automatic;
// item 1 at index 1.
std::vector<std::string> ModeMenu(gfx::Kit& kit) {
  std::vector<std::string> menu(1);
  for (const CatalogueMode& m : Catalogue())
    if (kit.GfxTestMode(m.mode, 0) == 1) menu.emplace_back(m.menuLine);
  menu.emplace_back(kAutoMenuLine);
  return menu;
}

// The text screen with its title.
void DrawTitle(Devices& d) {
  d.kit.GfxSetMode(gfx::kColourTextMode);
  d.console.SetTextColours(kLightRed, kCyan);
  d.console.ClearScreen();
  DrawShadowedWindow(d.screen, 1, 4, 3, 73, " Please select a screen resolution then press enter (or click twice)");
}

// The menu's frame for n lines and the facts panel; the pointer held on the
// menu's lines.
void DrawMenuAndFacts(Devices& d, const GifHeader& header, int16_t n) {
  auto& screen = d.screen;
  screen.FillBox(kMenuTop, kMenuLeft, kMenuTop + n + 2, kMenuRight + 2, kShadowColour, kShade);
  screen.DrawBox(kMenuTop - 1, kMenuLeft - 1, kMenuTop + n, kMenuRight + 1, kSingleLine, kWindowColour);
  DrawShadowedWindow(screen, kPanelTop - 1, kPanelLeft - 1, kPanelTop + kPanelLines, kPanelLeft + kPanelWidth);
  screen.FillBox(kPanelTop, kPanelLeft, kPanelTop + kPanelLines - 1, kPanelLeft + kPanelWidth - 1, kListGround,
                 kNoCharacter);
  // clang-format off
  const std::string facts[kPanelLines] = {
      " Gif Type:         " + header.version,
      " Width:           " + Number(header.width),
      " Height:          " + Number(header.height),
      " # of Colors:     " + Number(header.colours),
      " # of Color Bits: " + Number(header.colourBits),
  };
  // clang-format on
  for (int i = 0; i < kPanelLines; ++i) screen.PrintAt(facts[i], kPanelTop + i, kPanelLeft, kWindowColour);
  // While the menu is up the pointer is held on its lines (those on the
  // screen); the file screen sets its own area again when it comes back.
  d.mouse.MouseArea(kMenuTop, kMenuLeft, int16_t(std::min(kMenuTop + n - 1, kScreenRows)), kMenuRight);
  d.mouse.MouseShow();
}

// The menu until a mode the hardware has is confirmed (automatic picks one
// for the picture); a refused or missing mode is said and asked again.
int16_t PickMode(Devices& d, const std::vector<std::string>& menu, const GifHeader& header) {
  auto& kit = d.kit;
  const int16_t n = int16_t(menu.size() - 1);
  for (;;) {
    textui::GridPickCall call{.items = std::span<const std::string>(menu).subspan(1),
                              .count = n,
                              .normalColour = kItemColour,
                              .highlightColour = kHighlightColour,
                              .rows = n,
                              .columns = 1,
                              .gap = 1,
                              .row = kMenuTop,
                              .column = kMenuLeft};
    d.pickers.GridPick(call);
    int16_t mode = ModeOfLine(menu[size_t(call.current)]);
    const bool confirmed = call.result == kEnter || call.result == kDoubleClick;
    bool refused = false;
    if (kit.GfxVideoMemory() < kLargestModeMemoryKb && mode == kLargestMode) {
      d.console.WriteLine("Your video card does not have at least 1024K of memory.");
      d.console.WriteLine("Please select another mode.");
      kit.GfxWaitTicks(kPauseTicks);
      refused = true;
    }
    const bool inRange = mode >= kFirstMode && mode <= kLastMode;
    if (inRange && kit.GfxTestMode(mode, 0) == 1 && !refused && confirmed) return mode;
    if (mode == kAutoMode && confirmed) {
      mode = AutoPickMode(kit, int16_t(header.width), int16_t(header.height), header.colours);
      if (mode == 0) mode = kit.GfxAutoMode();
      return mode;
    }
    if (inRange && kit.GfxTestMode(mode, 0) == 0) {
      d.console.WriteLine(" This mode is not supported on your computer.  Please re-enter.");
      kit.GfxWaitTicks(kPauseTicks);
    }
  }
}

// The picture in the mode until a key, or the message why it cannot be
// shown; then the entry mode again.
void ShowInMode(Devices& d, const std::string& name, int16_t mode, int16_t entryMode) {
  auto& kit = d.kit;
  d.mouse.MouseHide();
  d.console.ClearScreen();
  kit.GfxSetMode(mode);
  const std::string zname = ZeroTerminatedName(name);
  const int16_t shown = kit.GfxShowGif(zname.c_str(), 0);
  if (shown == gfx::kCannotOpen || shown == gfx::kNotThatFormat) {
    kit.GfxSetMode(entryMode);
    d.screen.PrintAt(shown == gfx::kCannotOpen ? "The path and/or filename is incorrect, please try again."
                                               : "The file is not a GIF file, please try again.",
                     13, 10, kMessageColour);
    kit.GfxWaitTicks(kPauseTicks);
  }
  kit.GfxWaitKey();
  kit.GfxErase();
  kit.GfxSetMode(entryMode);
}

}  // namespace

void ShowGifScreen(Devices& d, const std::string& name) {
  const int16_t entryMode = d.kit.GfxGetMode();
  GifHeader header;
  ReadGifHeader(d.pc, name, header);
  DrawTitle(d);
  const std::vector<std::string> menu = ModeMenu(d.kit);
  DrawMenuAndFacts(d, header, int16_t(menu.size() - 1));
  const int16_t mode = PickMode(d, menu, header);
  ShowInMode(d, name, mode, entryMode);
}

}  // namespace display
