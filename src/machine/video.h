// The video adapter: BIOS video services over the data area and the text
// buffer, and the graphics page that the graphics kit draws into.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/adapter.h"
#include "machine/memory.h"

namespace machine {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A graphics mode as the kit sets it up.
struct GraphicsModeInfo {
  int16_t kitMode = 0;
  uint8_t biosMode = 0;
  int width = 0;
  int height = 0;
  int colours = 2;       // colour numbers the mode shows: 2, 4, 16 or 256
  int visibleRows = 0;   // rows that fit in video memory (the rest stays black)
  uint8_t columns = 80;  // text columns the BIOS reports in this mode
};

class Video {
 public:
  Video(Memory& memory, const AdapterProfile& profile);

  const AdapterProfile& Profile() const { return profile_; }

  // INT 10h AH=0Fh: current BIOS mode, text columns and active page.
  struct CurrentMode {
    uint8_t mode;
    uint8_t columns;
    uint8_t page;
  };
  CurrentMode GetCurrentMode() const;

  // INT 10h AH=00h for the text modes 0, 1, 2, 3 and 7: sets up the data
  // area, clears the text buffer and leaves the graphics page. False (and no
  // change) for a mode number that is not a text mode.
  bool SetTextMode(uint8_t mode);
  // Enters a graphics mode: a page of colour 0 in a black palette.
  void SetGraphicsMode(const GraphicsModeInfo& info);

  int16_t KitMode() const { return kitMode_; }
  bool InTextMode() const { return text_; }
  // Paragraph of the text buffer of the current mode: B000h in mode 7.
  uint16_t TextSegment() const;
  // Paragraph of the active display page.
  uint16_t ActivePageSegment() const;

  // INT 10h AH=02h/03h and AH=01h.
  void SetCursorPosition(uint8_t page, uint8_t row, uint8_t column);
  uint8_t CursorRow(uint8_t page) const;
  uint8_t CursorColumn(uint8_t page) const;
  void SetCursorShape(uint8_t start, uint8_t end);
  uint8_t CursorStart() const;
  uint8_t CursorEnd() const;

  // INT 10h AH=12h BL=10h. BL comes back 10h when the BIOS does not answer.
  struct EgaInfo {
    uint8_t bh, bl, ch, cl;
  };
  EgaInfo GetEgaInfo() const;
  // INT 10h AX=1A00h. AL comes back 1Ah when supported, else unchanged (0).
  struct DisplayCombination {
    uint8_t al, bl, bh;
  };
  DisplayCombination GetDisplayCombination() const;

  // The graphics page: one colour number a pixel, row-major.
  const GraphicsModeInfo& Graphics() const { return graphics_; }
  std::vector<uint8_t>& Pixels() { return pixels_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  // The palette as the monitor shows it, 8 bits a primary.
  std::array<Rgb, 256>& Palette() { return palette_; }
  const std::array<Rgb, 256>& Palette() const { return palette_; }
  // Drawing code calls this after it changed pixels or palette.
  void MarkGraphicsChanged() { ++graphicsVersion_; }
  uint64_t GraphicsVersion() const { return graphicsVersion_; }
  // Counts mode changes, so a frontend knows when to start a page afresh.
  uint64_t ModeVersion() const { return modeVersion_; }

  // The graphics page in the colours the mode shows, RGB, 3 bytes a pixel.
  void RenderRgb(std::vector<uint8_t>& out) const;
  // Rows [from, from + count) of it into out (count * width * 3 bytes).
  void RenderRgbRows(int from, int count, uint8_t* out) const;

 private:
  Memory& memory_;
  const AdapterProfile& profile_;
  int16_t kitMode_ = 3;
  bool text_ = true;
  GraphicsModeInfo graphics_;
  std::vector<uint8_t> pixels_;
  std::array<Rgb, 256> palette_{};
  uint64_t graphicsVersion_ = 0;
  uint64_t modeVersion_ = 0;
};

}  // namespace machine
