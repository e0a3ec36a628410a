// Video adapter profiles: what the BIOS and the status ports answer, and which
// of the graphics kit's modes (0..29) the hardware has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

enum class AdapterKind { kMda, kHercules, kCga, kTandy, kEgaMono, kEga, kMcga, kVga, kSvga };

struct AdapterProfile {
  std::string name;
  AdapterKind kind = AdapterKind::kVga;
  bool monochrome = false;  // starts in text mode 7 with the CRT controller at 3B4h
  // Display combination code (INT 10h AX=1A00h); unsupported leaves AL at 0.
  bool dccSupported = false;
  uint8_t dccActive = 0;
  // EGA information (INT 10h AH=12h BL=10h); unanswered leaves BL at 10h.
  bool egaInfo = false;
  uint8_t egaMono = 0;          // BH: 0 colour, 1 monochrome
  uint8_t egaMemory = 3;        // BL: 0..3 = 64..256 KB
  uint8_t egaSwitches = 0x09;   // CL: switch settings
  bool herculesStatus = false;  // port 3BAh bit 7 changes with the vertical sync
  uint8_t charHeight = 16;      // scan lines of a text cell
  int videoMemoryKb = 0;        // what the kit reports: 0 without a VGA
  uint32_t kitModes = 0;        // bit n: kit mode n is on the hardware
  uint32_t svgaModes = 0;       // further modes once the kit's SVGA support found the chipset
  int16_t autoMode = 3;         // the kit's automatic graphics mode for this adapter

  bool HasMode(int mode) const { return mode >= 0 && mode < 32 && ((kitModes >> mode) & 1); }
};

// The named profiles: mda hercules cga tandy ega-mono ega mcga vga svga.
// videoMemoryKb applies to svga only (512 or 1024).
std::optional<AdapterProfile> FindAdapterProfile(std::string_view name, int videoMemoryKb = 1024);
std::vector<std::string> AdapterProfileNames();

}  // namespace machine
