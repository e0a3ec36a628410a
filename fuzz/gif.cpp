// GIF files through the kit, in the mode and on the adapter that the input's
// last byte picks.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const gfxtest::ShowSetup& setup = fuzzsupport::SetupFor(data, size);
  fuzzsupport::KitRig& rig = fuzzsupport::RigFor(setup.adapter, setup.videoMemoryKb);
  rig.Load(data, size);
  gfxtest::ShowThroughKit(rig.kit, setup, fuzzsupport::kName, true);
  rig.CheckClosed();
  return 0;
}
