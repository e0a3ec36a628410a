// A fresh PC with the picture screens' devices, a C: drive in memory, picture
// fixtures from the project's writers, and an expected-screen painter that
// the tests compare with video memory cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "display/devices.h"
#include "machine/keyboard.h"
#include "picenc/gif_writer.h"
#include "picenc/pcx_writer.h"
#include "support/fake_host.h"
#include "support/screen_probe.h"
#include "volumes/volume_memory.h"

namespace display_test {

using machine::Keystroke;
inline const Keystroke kEnter{13, 28}, kEsc{27, 1}, kSpace{' ', 57}, kX{'x', 45};
inline const Keystroke kDown{0, 80}, kEnd{0, 79};

inline constexpr uint8_t kConsoleAttr = 0x3C;  // light red on cyan
inline constexpr uint8_t kGreyOnBlack = 0x07;

// A colour number of the test pattern at (x, y) for a picture of n colours.
inline uint8_t Pattern(int x, int y, int n) { return uint8_t((x / 8 + y / 4) % n); }

// A GIF of w x h pixels whose global table has the given number of entries
// (2 .. 256), pixels from Pattern.
inline std::string GifBytes(int w, int h, int colours, bool version89a = false) {
  picenc::GifFile f;
  f.version89a = version89a;
  f.screenWidth = w;
  f.screenHeight = h;
  for (int i = 0; i < colours; ++i) f.globalTable.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  picenc::GifFrame frame;
  frame.width = w;
  frame.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame.pixels.push_back(Pattern(x, y, colours));
  f.frames.push_back(frame);
  const auto bytes = picenc::EncodeGif(f);
  return {bytes.begin(), bytes.end()};
}

// Only the 13 bytes of header and logical screen descriptor: enough for the
// facts panel, whatever the size it claims.
inline std::string GifHeaderOnly(const char* version, int w, int h, uint8_t packed) {
  std::string s = std::string("GIF") + version;
  for (int v : {w & 255, w >> 8, h & 255, h >> 8, int(packed), 0, 0}) s += char(v);
  return s;
}

// A PCX of w x h with bits a pixel and planes as given, pixels from Pattern.
inline std::string PcxBytes(int w, int h, int bitsPerPixel, int planes) {
  picenc::PcxPicture p;
  p.width = w;
  p.height = h;
  p.bitsPerPixel = bitsPerPixel;
  p.planes = planes;
  const bool trueColour = planes == 3 && bitsPerPixel == 8;
  const int n = trueColour ? 256 : 1 << (bitsPerPixel * planes);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < (trueColour ? 3 : 1); ++c) p.pixels.push_back(Pattern(x, y, n));
  for (int i = 0; i < std::min(n, 256); ++i) p.palette.push_back({uint8_t(i * 16), uint8_t(i * 8), uint8_t(255 - i)});
  const auto bytes = picenc::EncodePcx(p);
  return {bytes.begin(), bytes.end()};
}

// The devices of the picture screens on a fresh PC with the named adapter,
// SVGA support started and the mouse reset (pointer hidden, as the screens
// are entered), and an empty C: drive in memory.
struct Rig {
  explicit Rig(const std::string& adapter = "vga", int videoMemoryKb = 1024)
      : test(Config(adapter, videoMemoryKb)), pc(test.pc), host(test.host), set(pc) {
    auto v = std::make_unique<volumes::MemoryVolume>();
    volume = v.get();
    pc.dos.Mount('C', std::move(v));
    set.kit.GfxSvgaInit(0);
    int16_t present = 0;
    set.mouse.MouseInit(present);
  }

  static machine::PcConfig Config(const std::string& adapter, int videoMemoryKb) {
    machine::PcConfig config;
    config.adapter = *machine::FindAdapterProfile(adapter, videoMemoryKb);
    return config;
  }

  // One step that types all the keys at once (the picker takes them in turn).
  void Keys(std::initializer_list<Keystroke> keys) {
    std::vector<Keystroke> k(keys);
    host.Then([k](machine::Pc& p) {
      for (auto key : k) p.keyboard.Push(key);
    });
  }
  void Then(std::function<void(machine::Pc&)> step) { host.Then(std::move(step)); }
  // The pointer on a 1-based cell of an 80-column screen with the buttons given.
  void Pointer(int row, int column, uint16_t buttons) { host.Mouse((column - 1) * 8, (row - 1) * 8, buttons); }
  void DoubleClick(int row, int column) {
    host.Wait(20);
    Pointer(row, column, machine::kButtonLeft);
    Pointer(row, column, 0);
    host.Wait(2);
    Pointer(row, column, machine::kButtonLeft);
    Pointer(row, column, 0);
  }

  uint8_t Pixel(int x, int y) const {
    const auto& g = pc.video.Graphics();
    return pc.video.Pixels()[size_t(y) * size_t(g.width) + size_t(x)];
  }

  testing_support::TestPc test;
  machine::Pc& pc;
  testing_support::FakeHost& host;
  volumes::MemoryVolume* volume = nullptr;
  display::DeviceSet set;
  display::Devices& devices = set.view;
};

// The screen as it should be: cells painted with the same primitives the
// screens are described with, over rows 1 to 30 (rows below 25 lie in the
// text buffer beyond the visible page).
class Expected {
 public:
  static constexpr int kRows = 30, kColumns = 80;
  struct Cell {
    uint8_t ch = ' ', attr = kGreyOnBlack;
    bool painted = false;
  };

  void Fill(int top, int left, int bottom, int right, uint8_t attr, uint8_t ch) {
    for (int r = top; r <= bottom; ++r)
      for (int c = left; c <= right; ++c) Put(r, c, ch, attr);
  }
  // A single-line frame (its interior is not touched).
  void Frame(int top, int left, int bottom, int right, uint8_t attr) {
    Put(top, left, 218, attr), Put(top, right, 191, attr);
    Put(bottom, left, 192, attr), Put(bottom, right, 217, attr);
    for (int c = left + 1; c < right; ++c) Put(top, c, 196, attr), Put(bottom, c, 196, attr);
    for (int r = top + 1; r < bottom; ++r) Put(r, left, 179, attr), Put(r, right, 179, attr);
  }
  void Text(const std::string& text, int row, int column, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) Put(row, column + int(i), uint8_t(text[i]), attr);
  }
  // Rows 1 to 25 all, and the painted cells of the rows below; the first
  // difference, or "" when the screen matches.
  std::string Compare(const machine::Pc& pc) const {
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= kColumns; ++c) {
        const Cell& e = cells_[r - 1][c - 1];
        if (r > 25 && !e.painted) continue;
        const uint8_t ch = testing_support::CharAt(pc, r, c), attr = testing_support::AttrAt(pc, r, c);
        if (ch != e.ch || attr != e.attr) {
          char buf[160];
          snprintf(buf, sizeof buf, "row %d col %d: char %d attr %02X, expected char %d attr %02X", r, c, ch, attr,
                   e.ch, e.attr);
          return buf;
        }
      }
    return "";
  }

 private:
  void Put(int r, int c, uint8_t ch, uint8_t attr) {
    if (r < 1 || r > kRows || c < 1 || c > kColumns) return;
    cells_[r - 1][c - 1] = {ch, attr, true};
  }
  Cell cells_[kRows][kColumns];
};

}  // namespace display_test
