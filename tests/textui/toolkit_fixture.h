// A fresh PC with the text toolkit built on it, and helpers that script the
// keyboard and the mouse in text cells.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "machine/adapter.h"
#include "machine/bios_data.h"
#include "machine/keyboard.h"
#include "support/fake_host.h"
#include "support/screen_probe.h"
#include "textui/edit_field.h"
#include "textui/mouse_keys.h"
#include "textui/pickers.h"
#include "textui/screen.h"

namespace textui_test {

using machine::Keystroke;

// Keystrokes by name.
inline Keystroke Char(char c) { return {uint8_t(c), 0}; }
inline Keystroke Ext(uint8_t scan) { return {0, scan}; }
inline const Keystroke kEnter{13, 28}, kEsc{27, 1}, kTab{9, 15}, kBackspace{8, 14};
inline const Keystroke kUp = Ext(72), kDown = Ext(80), kLeft = Ext(75), kRight = Ext(77);
inline const Keystroke kHome = Ext(71), kEnd = Ext(79), kPgUp = Ext(73), kPgDn = Ext(81);
inline const Keystroke kIns = Ext(82), kDel = Ext(83), kF1 = Ext(59), kShiftTab = Ext(15);
inline const Keystroke kAltC = Ext(46), kAltR = Ext(19), kCtrlA{1, 30}, kCtrlB{2, 48};

inline std::vector<Keystroke> Typed(const std::string& s) {
  std::vector<Keystroke> keys;
  for (char c : s) keys.push_back(Char(c));
  return keys;
}

// Items "ITEM001".."ITEMnnn", all of one width.
inline std::vector<std::string> Items(int n, const char* stem = "ITEM") {
  std::vector<std::string> items;
  for (int i = 1; i <= n; ++i) {
    char buf[32];
    snprintf(buf, sizeof buf, "%s%03d", stem, i);
    items.push_back(buf);
  }
  return items;
}

inline std::vector<Keystroke> Keys(std::initializer_list<std::vector<Keystroke>> parts) {
  std::vector<Keystroke> keys;
  for (auto& p : parts) keys.insert(keys.end(), p.begin(), p.end());
  return keys;
}

struct Toolkit {
  explicit Toolkit(machine::PcConfig config = {})
      : test(config),
        pc(test.pc),
        host(test.host),
        screen(pc),
        mouseKeys(pc, screen),
        pickers(pc, screen, mouseKeys),
        editor(pc, screen) {
    int16_t present = 0;
    mouseKeys.MouseInit(present);
    mouseKeys.MouseShow();
  }

  static machine::PcConfig Adapter(const char* name) {
    machine::PcConfig config;
    config.adapter = *machine::FindAdapterProfile(name);
    return config;
  }

  // One step per keystroke, each taken when the program waits.
  void Type(const std::vector<Keystroke>& keys) {
    for (auto k : keys) host.Key(k.character, k.scan);
  }
  // The pointer to the 1-based cell with the buttons given, as one step.
  void Pointer(int row, int column, uint16_t buttons) {
    const int unit = pc.video.GetCurrentMode().columns == 80 ? 8 : 16;
    host.Mouse((column - 1) * unit, (row - 1) * 8, buttons);
  }
  void Wait(uint32_t ticks) { host.Wait(ticks); }

  // The low word of the BIOS tick count now.
  uint16_t Tick() { return uint16_t(pc.TickCount()); }

  testing_support::TestPc test;
  machine::Pc& pc;
  testing_support::FakeHost& host;
  textui::Screen screen;
  textui::MouseKeys mouseKeys;
  textui::Pickers pickers;
  textui::FieldEditor editor;
};

}  // namespace textui_test
