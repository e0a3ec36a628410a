// The GIF header reader on any file, and the automatic mode for what it read
// on the adapter that the input's last byte picks.
#include "display/gif_header.h"
#include "display/mode_catalogue.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const gfxtest::ShowSetup& setup = fuzzsupport::SetupFor(data, size);
  fuzzsupport::KitRig& rig = fuzzsupport::RigFor(setup.adapter, setup.videoMemoryKb);
  rig.Load(data, size);
  display::GifHeader h;
  display::ReadGifHeader(*rig.t.pc, fuzzsupport::kName, h);
  display::AutoPickMode(rig.kit, int16_t(h.width), int16_t(h.height), h.colours);
  rig.CheckClosed();
  return 0;
}
