#include "display/gif_screen.h"

#include <cstdlib>
#include <span>
#include <vector>

#include "display/gif_header.h"
#include "display/mode_catalogue.h"

namespace display {

namespace {

// The number in the first five characters of a menu line, leading blanks skipped.
int16_t ModeOfLine(const std::string& line) {
  return int16_t(std::atoi(line.substr(0, 5).c_str()));
}

// A value of the facts panel: a sign position (blank) and the digits.
std::string Number(long value) {
  std::string text(1, ' ');
  text += std::to_string(value);
  return text;
}

}  // namespace

void ShowGifScreen(Devices& d, const std::string& name) {
  auto& kit = d.kit;
  auto& screen = d.screen;
  const int16_t entryMode = kit.GfxGetMode();
  GifHeader header;
  ReadGifHeader(d.pc, name, header);

  kit.GfxSetMode(3);
  d.console.SetTextColours(12, 3);
  d.console.ClearScreen();
  screen.FillBox(2, 5, 4, 74, 9, 176);
  screen.DrawBox(1, 4, 3, 73, 1, 79);
  screen.PrintAt(" Please select a screen resolution then press enter (or click twice)", 2, 5, 79);

  std::vector<std::string> menu(1);  // item 1 at index 1
  for (const CatalogueMode& m : Catalogue())
    if (kit.GfxTestMode(m.mode, 0) == 1) menu.emplace_back(m.menuLine);
  menu.emplace_back(kAutoMenuLine);
  const int16_t n = int16_t(menu.size() - 1);

  screen.FillBox(7, 15, n + 9, 45, 9, 176);
  screen.DrawBox(6, 14, n + 7, 44, 1, 79);
  screen.FillBox(12, 51, 18, 75, 9, 176);
  screen.FillBox(12, 51, 16, 73, 68, 0);
  screen.DrawBox(11, 50, 17, 74, 1, 79);
  screen.PrintAt(" Gif Type:         " + header.version, 12, 51, 79);
  screen.PrintAt(" Width:           " + Number(header.width), 13, 51, 79);
  screen.PrintAt(" Height:          " + Number(header.height), 14, 51, 79);
  screen.PrintAt(" # of Colors:     " + Number(header.colours), 15, 51, 79);
  screen.PrintAt(" # of Color Bits: " + Number(header.colourBits), 16, 51, 79);
  d.mouse.MouseShow();

  int16_t mode = 0;
  for (;;) {
    int16_t current = 1, top = 1, result = 0, row = 7, column = 15;
    d.pickers.GridPick(std::span<const std::string>(menu).subspan(1), current, top, n, result, 71, 26, n, 1, 1, row, column);
    mode = ModeOfLine(menu[size_t(current)]);
    const bool confirmed = result == 13 || result == 1003;
    bool refused = false;
    if (kit.GfxVideoMemory() < 768 && mode == 27) {
      d.console.WriteLine("Your video card does not have at least 1024K of memory.");
      d.console.WriteLine("Please select another mode.");
      kit.GfxWaitTicks(40);
      refused = true;
    }
    const bool inRange = mode >= 7 && mode <= 29;
    if (inRange && kit.GfxTestMode(mode, 0) == 1 && !refused && confirmed) break;
    if (mode == kAutoMode && confirmed) {
      mode = AutoPickMode(kit, int16_t(header.width), int16_t(header.height), header.colours);
      if (mode == 0) mode = kit.GfxAutoMode();
      break;
    }
    if (inRange && kit.GfxTestMode(mode, 0) == 0) {
      d.console.WriteLine(" This mode is not supported on your computer.  Please re-enter.");
      kit.GfxWaitTicks(40);
    }
  }

  d.mouse.MouseHide();
  d.console.ClearScreen();
  kit.GfxSetMode(mode);
  const std::string zname = ZeroTerminatedName(name);
  const int16_t shown = kit.GfxShowGif(zname.c_str(), 0);
  if (shown == 1 || shown == 2) {
    kit.GfxSetMode(entryMode);
    screen.PrintAt(shown == 1 ? "The path and/or filename is incorrect, please try again."
                              : "The file is not a GIF file, please try again.",
                   13, 10, 10);
    kit.GfxWaitTicks(40);
  }
  kit.GfxWaitKey();
  kit.GfxErase();
  kit.GfxSetMode(entryMode);
}

}  // namespace display
