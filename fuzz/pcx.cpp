// PCX files through the kit: header, mode choice and display in that mode.
#include "fuzz_support.h"
#include "gfx/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::FuzzPc f(data, size);
  gfx::Kit kit(*f.t.pc);
  kit.GfxSvgaInit(0);
  uint8_t header[128] = {};
  kit.GfxPcxHeader(fuzzsupport::kName, header);
  const int16_t mode = kit.GfxPcxMode(header);
  kit.GfxSetMode(mode > 0 ? mode : 19);
  kit.GfxShowPcx(fuzzsupport::kName, 0);
  return 0;
}
