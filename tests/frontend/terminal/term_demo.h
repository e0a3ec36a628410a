// A tiny program for the simulated PC that exercises the terminal frontend
// until the browser can run in its place: a coloured screen that shows the
// last key and the mouse state, a test picture on 'g', and Esc to end.
#pragma once

#include <cstdio>
#include <string>

#include "machine/pc.h"

namespace frontend::demo {

inline void PutText(machine::Pc& pc, int row, int column, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && column + int(i) <= 80; ++i) {
    const uint16_t off = uint16_t(((row - 1) * 80 + column - 1 + int(i)) * 2);
    pc.memory.Write8(0xB800, off, uint8_t(text[i]));
    pc.memory.Write8(0xB800, uint16_t(off + 1), attr);
  }
}

inline void DrawScreen(machine::Pc& pc) {
  for (int r = 1; r <= 25; ++r) PutText(pc, r, 1, std::string(80, char(0xB0)), 0x09);
  PutText(pc, 1, 1, " picbrowse terminal check ", 0x1E);
  PutText(pc, 3, 3, "key none  ", 0x4F);
  PutText(pc, 4, 3, "mouse none         ", 0x4F);
  PutText(pc, 25, 1, "\x1b[31m raw bytes stay text \x07", 0x0A);
  pc.video.SetCursorPosition(0, 2, 10);
}

// A 320 x 200 picture in 256 colours: bands of a grey and colour ramp.
inline void ShowPicture(machine::Pc& pc, int width = 320, int height = 200) {
  machine::GraphicsModeInfo info;
  info.kitMode = 19;
  info.biosMode = 0x13;
  info.width = width;
  info.height = height;
  info.colours = 256;
  pc.video.SetGraphicsMode(info);
  for (int i = 0; i < 256; ++i)
    pc.video.Palette()[i] = {uint8_t(i), uint8_t(i < 128 ? 2 * i : 255 - 2 * (i - 128)), uint8_t(255 - i)};
  auto& px = pc.video.Pixels();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px[size_t(y) * width + x] = uint8_t((x * 256 / width + (y / 20) * 16) & 0xFF);
  pc.video.MarkGraphicsChanged();
}

inline int Run(machine::Pc& pc, bool pictureFirst = false) {
  int16_t buttons = 0;
  pc.mouse.Reset(buttons);
  pc.mouse.Show();
  DrawScreen(pc);
  machine::MouseDriver::State last{0xFFFF, -1, -1};
  if (pictureFirst) {
    ShowPicture(pc);
    pc.ReadKey();
    pc.video.SetTextMode(3);
    DrawScreen(pc);
  }
  for (;;) {
    if (pc.TestKey()) {
      const machine::Keystroke k = *pc.keyboard.Pop();
      if (k.Word() == 0x011B) break;
      if (k.character == 'g') {
        ShowPicture(pc);
        pc.ReadKey();
        pc.video.SetTextMode(3);
        DrawScreen(pc);
        continue;
      }
      char text[32];
      std::snprintf(text, sizeof text, "key %04X  ", k.Word());
      PutText(pc, 3, 3, text, 0x4F);
    }
    const auto s = pc.mouse.GetState();
    if (s.buttons != last.buttons || s.x != last.x || s.y != last.y) {
      char text[40];
      std::snprintf(text, sizeof text, "mouse %d,%d b%d      ", s.x, s.y, s.buttons);
      PutText(pc, 4, 3, text, 0x4F);
      last = s;
    }
    pc.Idle();
  }
  pc.mouse.Hide();
  return 0;
}

}  // namespace frontend::demo
