// GIF files through the kit, in the mode and on the adapter that the input's
// last byte picks: the table pass over the file's colour tables, then the
// first image; an animation plays every frame while the kit waits for the
// key (a loop played twice at most).
#include <algorithm>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const gfxtest::ShowSetup& setup = fuzzsupport::SetupFor(data, size);
  fuzzsupport::KitRig& rig = fuzzsupport::RigFor(setup.adapter, setup.videoMemoryKb);
  rig.Load(data, size);
  gfxtest::ShowThroughKit(rig.kit, setup, fuzzsupport::kName, true);
  // Each frame starts with an image separator: twice their number covers a
  // first loop and the start of the next.
  auto& host = rig.t.host;
  host.frames = 0;
  host.frameLimit = 2 * int(std::count(data, data + size, uint8_t(0x2C))) + 2;
  host.keysOnIdle = {{' ', 0x39}};
  rig.kit.GfxWaitKey();
  host.keysOnIdle.clear();
  rig.CheckClosed();
  return 0;
}
