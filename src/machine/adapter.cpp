/*
 * Builds the description of a video adapter from its name. FindAdapterProfile starts from the
 * defaults of AdapterProfile and one branch per adapter overwrites what differs, so a field that a
 * branch leaves out keeps its default. The mode sets are 32-bit masks put together by two small
 * helpers, and AdapterProfile::HasMode tests their bits.
 */
#include "machine/adapter.h"

namespace machine {
namespace {

// Mode m becomes bit m, so Modes({7, 11, 12}) gives 1880h; a mode must lie in 0..31 for the shift
// to be defined.
constexpr uint32_t Modes(std::initializer_list<int> modes) {
  uint32_t mask = 0;
  for (int m : modes) mask |= 1u << m;
  return mask;
}
// Both ends are included: Range(0, 6) gives 7Fh.
constexpr uint32_t Range(int first, int last) {
  uint32_t mask = 0;
  for (int m = first; m <= last; ++m) mask |= 1u << m;
  return mask;
}

}  // namespace

// Each name here has its branch in FindAdapterProfile; a new adapter needs both.
std::vector<std::string> AdapterProfileNames() {
  return {"mda", "hercules", "cga", "tandy", "ega-mono", "ega", "mcga", "vga", "svga"};
}

// Names match exactly, in lower case. In each profile autoMode is also one of kitModes, which a
// change to either should keep.
std::optional<AdapterProfile> FindAdapterProfile(std::string_view name, int videoMemoryKb) {
  AdapterProfile p;
  p.name = std::string(name);
  if (name == "mda") {
    p.kind = AdapterKind::kMda;
    p.monochrome = true;
    p.charHeight = 14;
    p.kitModes = Modes({7});
    p.autoMode = 7;
  } else if (name == "hercules") {
    p.kind = AdapterKind::kHercules;
    p.monochrome = true;
    p.herculesStatus = true;
    p.charHeight = 14;
    p.kitModes = Modes({7, 11, 12});
    p.autoMode = 11;
  } else if (name == "cga") {
    p.kind = AdapterKind::kCga;
    p.charHeight = 8;
    p.kitModes = Range(0, 6);
    p.autoMode = 4;
  } else if (name == "tandy") {
    // The Tandy video BIOS answers the display combination call with a CGA
    // colour display; its video memory is not subject to CGA snow.
    p.kind = AdapterKind::kTandy;
    p.dccSupported = true;
    p.dccActive = 0x02;
    p.charHeight = 8;
    // Gives 77Fh: mode 7 stays out between the two groups.
    p.kitModes = Range(0, 6) | Modes({8, 9, 10});
    p.autoMode = 9;
  } else if (name == "ega-mono") {
    p.kind = AdapterKind::kEgaMono;
    p.monochrome = true;
    p.egaInfo = true;
    p.egaMono = 1;
    p.egaSwitches = 0x0B;
    p.charHeight = 14;
    p.kitModes = Modes({7, 15});
    p.autoMode = 15;
  } else if (name == "ega") {
    p.kind = AdapterKind::kEga;
    p.egaInfo = true;
    p.egaMono = 0;
    p.egaSwitches = 0x09;
    p.charHeight = 14;
    p.kitModes = Range(0, 6) | Modes({13, 14, 16});
    p.autoMode = 16;
  } else if (name == "mcga") {
    p.kind = AdapterKind::kMcga;
    p.dccSupported = true;
    p.dccActive = 0x0C;
    p.charHeight = 16;
    p.videoMemoryKb = 256;
    p.kitModes = Range(0, 6) | Modes({17, 19});
    p.autoMode = 17;
  } else if (name == "vga" || name == "svga") {
    // The two names share this branch and differ only in kind, video memory and svgaModes.
    p.kind = name == "vga" ? AdapterKind::kVga : AdapterKind::kSvga;
    p.dccSupported = true;
    p.dccActive = 0x08;
    p.egaInfo = true;
    p.egaMono = 0;
    p.egaSwitches = 0x09;
    p.charHeight = 16;
    p.videoMemoryKb = name == "vga" ? 256 : videoMemoryKb;
    p.kitModes = Range(0, 7) | Range(13, 23);
    // Kept out of kitModes, so HasMode(24) is false on the profile as returned.
    if (name == "svga") p.svgaModes = Range(24, 29);
    p.autoMode = 18;
  } else {
    return std::nullopt;
  }
  return p;
}

}  // namespace machine
