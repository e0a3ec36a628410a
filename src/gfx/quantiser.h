// Colour reduction for pictures with more colours than a mode shows: a
// weighted median cut over a histogram of 5 bits a primary, the same for
// colour PCX pictures and for animations whose frames bring their own
// colour tables. Everything is deterministic: the same colours in the same
// order give the same palette.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfx/palette.h"

namespace gfx {

// Colours counted into 32768 boxes (5 bits of each primary), each keeping
// the sum of its colours for their mean. 1 MB, whatever is counted.
class ColourHistogram {
 public:
  ColourHistogram();
  static int Box(Rgb c) { return (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3); }
  void Add(Rgb c, uint32_t weight = 1) {
    Bin& b = bins_[size_t(Box(c))];
    b.count += weight;
    b.r += uint64_t(c.r) * weight, b.g += uint64_t(c.g) * weight, b.b += uint64_t(c.b) * weight;
  }
  // RGB triples, n of them; of more than 256K pixels, evenly spread samples
  // of 256K or more.
  void AddPixels(const uint8_t* rgb, size_t n);
  // At most `colours` (1..256) colours for what was counted: weighted
  // means of boxes cut at their weighted medians along their widest primary.
  // Nothing counted: one black. With boxToIndex, also the entry that each
  // of the 32768 boxes went into (-1 for a box nothing was counted in).
  Palette MedianCut(int colours, std::vector<int16_t>* boxToIndex = nullptr) const;

 private:
  struct Bin {
    uint64_t count = 0, r = 0, g = 0, b = 0;
  };
  std::vector<Bin> bins_;
};

// The nearest entry of a palette to a colour, as NearestIndex finds it (the
// lowest of equals), from the entries sorted by green: the search goes out
// from the colour's green and ends on each side once green alone is
// farther than the best.
class PaletteSearch {
 public:
  explicit PaletteSearch(const Palette& palette);
  int operator()(Rgb c) const;

 private:
  int count_;
  std::array<uint8_t, 256> order_{};
  std::array<Rgb, 256> sorted_{};
  std::array<uint16_t, 256> start_{};
};

// The middle of a box of ColourHistogram.
Rgb BoxCentre(int box);

// The distinct colours of up to `limit` (at most 256) in the order they
// first come; Add answers false once a colour beyond the limit came.
class ColourSet {
 public:
  explicit ColourSet(int limit);
  bool Add(Rgb c);
  // RGB triples, n of them; false once over the limit (the rest not read).
  bool AddPixels(const uint8_t* rgb, size_t n);
  bool Over() const { return over_; }
  // The colour's entry, or -1 when it is not in the set.
  int IndexOf(Rgb c) const;
  // The colours, in the order they came.
  Palette Colours() const;

 private:
  static constexpr int kSlots = 1024;
  // The colour's slot, or the empty one where it would go; key: its packed
  // colour plus one.
  uint32_t Slot(Rgb c, uint32_t& key) const;
  int limit_;
  bool over_ = false;
  Palette colours_;
  // Open addressing over the packed colour plus one (0: empty).
  std::vector<uint32_t> slots_;
  std::vector<uint8_t> indices_;
};

}  // namespace gfx
