// The GIF header reader on any file, and the automatic mode for what it read.
#include "display/gif_header.h"
#include "display/mode_catalogue.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::FuzzPc f(data, size, size && (data[0] & 1) ? "svga" : "vga");
  gfx::Kit kit(*f.t.pc);
  kit.GfxSvgaInit(0);
  display::GifHeader h;
  display::ReadGifHeader(*f.t.pc, fuzzsupport::kName, h);
  display::AutoPickMode(kit, int16_t(h.width), int16_t(h.height), h.colours);
  return 0;
}
