// PCX files through the kit: header, mode choice, and display in the mode the
// header calls for or in the one that the input's last byte picks.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const gfxtest::ShowSetup& setup = fuzzsupport::SetupFor(data, size);
  fuzzsupport::KitRig& rig = fuzzsupport::RigFor(setup.adapter, setup.videoMemoryKb);
  rig.Load(data, size);
  gfxtest::ShowThroughKit(rig.kit, setup, fuzzsupport::kName, false);
  rig.CheckClosed();
  return 0;
}
