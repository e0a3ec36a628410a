// GIF files through the kit, in a 256-colour and a 16-colour mode.
#include "fuzz_support.h"
#include "gfx/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::FuzzPc f(data, size);
  gfx::Kit kit(*f.t.pc);
  kit.GfxSvgaInit(0);
  const int16_t mode = size && (data[size - 1] & 1) ? 18 : 19;
  kit.GfxSetMode(mode);
  kit.GfxShowGif(fuzzsupport::kName, 0);
  return 0;
}
