// The graphics kit: sets and tests video modes, knows the adapter's modes and
// video memory, and shows GIF and PCX pictures in the PC's graphics page.
// Pictures are read by their DOS names through the PC's file services. An
// animated GIF goes on playing while GfxWaitKey waits for the key.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "gfx/canvas.h"
#include "gfx/modes.h"
#include "gfx/palette.h"
#include "gfx/pcx_decoder.h"
#include "gfx/reader.h"
#include "machine/pc.h"

namespace gfx {

// Results of GfxShowGif and GfxShowPcx.
inline constexpr int16_t kShown = 0;
inline constexpr int16_t kCannotOpen = 1;
inline constexpr int16_t kNotThatFormat = 2;
inline constexpr int16_t kModeWithoutPictures = 3;
inline constexpr int kPcxHeaderBytes = 128;
// Results of GfxPcxMode that are no mode.
inline constexpr int16_t kPcxBadHeader = -1;
inline constexpr int16_t kPcxNoMode = -2;

class Kit {
 public:
  explicit Kit(machine::Pc& pc);
  ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  int16_t GfxGetMode();
  // Sets a mode the hardware has and clears the screen; other numbers change nothing.
  void GfxSetMode(int16_t mode);
  // 1 when the hardware has the mode (and, with pages > 0, that many pages
  // fit in video memory), else 0.
  int16_t GfxTestMode(int16_t mode, int16_t pages);
  // Looks for the SVGA chipset (any argument: there is only the one the PC
  // has). Enables modes 24..29 and the full video memory; 1 when found, else 0.
  int16_t GfxSvgaInit(int16_t chipset);
  // Video memory in KB: 0 without a VGA; an SVGA reports its VGA's 256 KB
  // until GfxSvgaInit found the chipset.
  int16_t GfxVideoMemory();
  // The richest mode the adapter shows pictures in: the 256-colour mode
  // with the most pixels that the hardware has and whose page fits in video
  // memory, else the adapter's own graphics mode.
  int16_t GfxAutoMode();
  // 0 shown, 1 cannot open, 2 not a GIF file, 3 a mode without pictures (text, 12).
  // Draws the first image; when more follow, the file stays open and the
  // next GfxWaitKey plays them (any other operation ends the animation).
  int16_t GfxShowGif(const char* zeroTerminatedName, int16_t flags);
  // 0 copied, -1 cannot open, -2 read error (buffer left as it was) or first byte not 10.
  int16_t GfxPcxHeader(const char* zeroTerminatedName, uint8_t (&buffer)[kPcxHeaderBytes]);
  // A mode for the header; -1 first byte not 10, -2 no suitable mode.
  int16_t GfxPcxMode(const uint8_t* header128);
  // 0 shown, 1 cannot open, 2 read error, not a PCX file or a layout the kit
  // cannot show, 3 a mode without pictures.
  int16_t GfxShowPcx(const char* zeroTerminatedName, int16_t flags);
  // Discards keys typed before, then waits for one new key and discards it;
  // an animation shown by GfxShowGif plays meanwhile and ends with the key.
  void GfxWaitKey();
  void GfxWaitTicks(int16_t n);
  void GfxErase();

  bool SvgaFound() const { return svgaFound_; }
  // True while an animation shown by GfxShowGif has frames left to play.
  bool Playing() const { return playback_ != nullptr; }

 private:
  struct Playback;
  // Draws and presents the frame that is due, and when the next is due.
  void ShowNextFrame();
  bool HardwareHas(int16_t mode) const;
  int VideoMemoryBytes() const;
  // The picture's colours as the current mode shows them.
  void SetPalette(const Palette& picture);
  // A true-colour PCX picture in the page's colours, quantised to `colours`.
  void ShowTrueColour(BufferedReader& reader, const PcxHeader& header, const Canvas& canvas, int colours);

  machine::Pc& pc_;
  bool svgaFound_ = false;
  std::unique_ptr<Playback> playback_;
};

}  // namespace gfx
