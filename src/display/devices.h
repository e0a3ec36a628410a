// What the picture screens draw and read with.
#pragma once

#include <string>

#include "gfx/kit.h"
#include "machine/pc.h"
#include "textui/console.h"
#include "textui/mouse_keys.h"
#include "textui/pickers.h"
#include "textui/screen.h"

namespace display {

struct Devices {
  machine::Pc& pc;
  gfx::Kit& kit;
  textui::Screen& screen;
  textui::MouseKeys& mouse;
  textui::Console& console;
  textui::Pickers& pickers;
};

// The devices of the screens, built together on one PC and owned here; view
// is what the picture screens take.
struct DeviceSet {
  explicit DeviceSet(machine::Pc& pc)
      : kit(pc), screen(pc), mouse(pc, screen), console(screen), pickers(pc, screen, mouse), view{pc,      kit,
                                                                                                  screen,  mouse,
                                                                                                  console, pickers} {}
  DeviceSet(const DeviceSet&) = delete;
  DeviceSet& operator=(const DeviceSet&) = delete;

  gfx::Kit kit;
  textui::Screen screen;
  textui::MouseKeys mouse;
  textui::Console console;
  textui::Pickers pickers;
  Devices view;
};

// The name without the blanks at its end, with the zero byte that the kit takes.
std::string ZeroTerminatedName(const std::string& name);

}  // namespace display
