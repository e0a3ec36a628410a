/*
 * Shows a PCX picture in the mode worked out from its header, or a message box, and sets the entry
 * mode again at the end. The header is read before the picture because the mode must be set before
 * anything is drawn.
 */
#include "display/pcx_display.h"

#include "textui/look.h"

namespace display {
namespace {

void MessageBox(Devices& d, const char* message) { textui::DrawShadowedWindow(d.screen, 11, 12, 13, 63, message); }

}  // namespace

void ShowPcxPicture(Devices& d, const std::string& name) {
  auto& kit = d.kit;
  const int16_t entryMode = kit.GfxGetMode();
  kit.GfxErase();
  const std::string zname = ZeroTerminatedName(name);
  uint8_t header[gfx::kPcxHeaderBytes] = {};
  kit.GfxPcxHeader(zname.c_str(), header);
  const int16_t mode = kit.GfxPcxMode(header);
  if (mode <= 0) {
    MessageBox(d, mode == gfx::kPcxBadHeader ? "    Sorry, the PCX file has a invalid header.     "
                                             : " Sorry, cannot determine a compatible video mode. ");
    kit.GfxWaitKey();
  } else {
    kit.GfxSetMode(mode);
    const int16_t shown = kit.GfxShowPcx(zname.c_str(), 0);
    kit.GfxWaitKey();
    if (shown == gfx::kCannotOpen || shown == gfx::kNotThatFormat) {
      // The box is drawn on the text screen, so the entry mode has to come back before it, not
      // just at the end.
      kit.GfxSetMode(entryMode);
      MessageBox(d, shown == gfx::kCannotOpen ? "        Sorry, the PCX file was not found.        "
                                              : "        Sorry, the file is not a PCX file.        ");
      kit.GfxWaitKey();
    }
  }
  kit.GfxSetMode(entryMode);
}

}  // namespace display
