// The whole picture screens on any file: the GIF screen (header facts, mode
// menu, picture) or the PCX display, on the adapter and with the menu choice
// that the input's last byte picks. A file whose first byte is 10 goes to the
// PCX display, any other to the GIF screen. The keyboard answers every wait.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "display/devices.h"
#include "display/gif_screen.h"
#include "display/pcx_display.h"
#include "volumes/volume_memory.h"

namespace {

using machine::Keystroke;
constexpr Keystroke kDown{0, 80}, kEnd{0, 79}, kEnter{13, 28};

// Answers each wait with the next scripted key; once the script is used up,
// with End and Enter (the menu's last line, Auto-detect, which always shows).
// A screen that keeps waiting after that never returns: a hang.
class KeyHost : public machine::Host {
 public:
  std::deque<Keystroke> script;
  int idles = 0;
  uint32_t ticks = 0;
  uint32_t Ticks() override { return ticks; }
  void Idle(machine::Pc& pc) override {
    if (++idles > 1000) {
      std::fprintf(stderr, "the screen still waits for keys after %d answers\n", idles);
      std::abort();
    }
    ++ticks;
    if (!script.empty()) {
      pc.keyboard.Push(script.front());
      script.pop_front();
      return;
    }
    pc.keyboard.Push(kEnd);
    pc.keyboard.Push(kEnter);
  }
  void Sleep(machine::Pc&, uint32_t untilTick) override { ticks = untilTick; }
};

// A PC with the screens' devices and a C: drive in memory, built once per
// adapter for the whole process.
struct ScreenRig {
  ScreenRig(const char* adapter, int videoMemoryKb) : pc(Config(adapter, videoMemoryKb), host), set(pc) {
    auto v = std::make_unique<volumes::MemoryVolume>();
    volume = v.get();
    pc.dos.Mount('C', std::move(v));
    set.kit.GfxSvgaInit(0);
    int16_t present = 0;
    set.mouse.MouseInit(present);
  }
  static machine::PcConfig Config(const char* adapter, int videoMemoryKb) {
    machine::PcConfig config;
    config.adapter = *machine::FindAdapterProfile(adapter, videoMemoryKb);
    return config;
  }
  KeyHost host;
  machine::Pc pc;
  volumes::MemoryVolume* volume = nullptr;
  display::DeviceSet set;
  display::Devices& devices = set.view;
};

struct Adapter {
  const char* name;
  int videoMemoryKb;
};
constexpr Adapter kAdapters[] = {{"svga", 1024},     {"svga", 512}, {"vga", 1024},   {"mcga", 1024},     {"ega", 1024},
                                 {"ega-mono", 1024}, {"cga", 1024}, {"tandy", 1024}, {"hercules", 1024}, {"mda", 1024}};
constexpr size_t kAdapterCount = sizeof kAdapters / sizeof kAdapters[0];

ScreenRig& RigFor(size_t index) {
  static std::map<size_t, std::unique_ptr<ScreenRig>> rigs;
  auto& rig = rigs[index];
  if (!rig) rig = std::make_unique<ScreenRig>(kAdapters[index].name, kAdapters[index].videoMemoryKb);
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t pick = size ? data[size - 1] : 0;
  ScreenRig& rig = RigFor(pick % kAdapterCount);
  const bool pcx = size && data[0] == 10;
  const std::string name = pcx ? "C:\\PIC.PCX" : "C:\\PIC.GIF";
  rig.volume->AddFile(name.substr(2), std::string_view(reinterpret_cast<const char*>(data), size));
  rig.host.idles = 0;
  rig.host.script.clear();
  // The menu line: that many steps down, then Enter.
  for (size_t i = 0; i < pick / kAdapterCount % 24; ++i) rig.host.script.push_back(kDown);
  rig.host.script.push_back(kEnter);
  if (pcx) display::ShowPcxPicture(rig.devices, name);
  else display::ShowGifScreen(rig.devices, name + "  ");
  return 0;
}
