// GIF files through the kit, in the mode and on the adapter that the input's
// last byte picks.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzsupport::Setup& setup = fuzzsupport::SetupFor(data, size);
  fuzzsupport::KitRig& rig = fuzzsupport::RigFor(setup.adapter, setup.videoMemoryKb);
  rig.Load(data, size);
  rig.kit.GfxSetMode(setup.mode == fuzzsupport::kOwnChoice ? rig.kit.GfxAutoMode() : setup.mode);
  rig.kit.GfxShowGif(fuzzsupport::kName, 0);
  rig.CheckClosed();
  return 0;
}
