#include "display/pcx_display.h"

namespace display {
namespace {

void MessageBox(Devices& d, const char* message) {
  d.screen.FillBox(12, 13, 14, 64, 9, 176);
  d.screen.DrawBox(11, 12, 13, 63, 1, 79);
  d.screen.PrintAt(message, 12, 13, 79);
}

}  // namespace

void ShowPcxPicture(Devices& d, const std::string& name) {
  auto& kit = d.kit;
  const int16_t entryMode = kit.GfxGetMode();
  kit.GfxErase();
  const std::string zname = ZeroTerminatedName(name);
  uint8_t header[128] = {};
  kit.GfxPcxHeader(zname.c_str(), header);
  const int16_t mode = kit.GfxPcxMode(header);
  if (mode <= 0) {
    MessageBox(d, mode == -1 ? "    Sorry, the PCX file has a invalid header.     "
                             : " Sorry, cannot determine a compatible video mode. ");
    kit.GfxWaitKey();
  } else {
    kit.GfxSetMode(mode);
    const int16_t shown = kit.GfxShowPcx(zname.c_str(), 0);
    kit.GfxWaitKey();
    if (shown == 1 || shown == 2) {
      kit.GfxSetMode(entryMode);
      MessageBox(d, shown == 1 ? "        Sorry, the PCX file was not found.        "
                               : "        Sorry, the file is not a PCX file.        ");
      kit.GfxWaitKey();
    }
  }
  kit.GfxSetMode(entryMode);
}

}  // namespace display
