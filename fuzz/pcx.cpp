// PCX files through the kit: header, mode choice, and display in the mode the
// header calls for or in the one that the input's last byte picks.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzsupport::Setup& setup = fuzzsupport::SetupFor(data, size);
  fuzzsupport::KitRig& rig = fuzzsupport::RigFor(setup.adapter, setup.videoMemoryKb);
  rig.Load(data, size);
  uint8_t header[128] = {};
  rig.kit.GfxPcxHeader(fuzzsupport::kName, header);
  const int16_t own = rig.kit.GfxPcxMode(header);
  const int16_t mode = setup.mode == fuzzsupport::kOwnChoice ? own : setup.mode;
  rig.kit.GfxSetMode(mode > 0 ? mode : rig.kit.GfxAutoMode());
  rig.kit.GfxShowPcx(fuzzsupport::kName, 0);
  rig.CheckClosed();
  return 0;
}
