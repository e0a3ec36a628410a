#include "gfx/quantiser.h"

#include <algorithm>
#include <array>

namespace gfx {
namespace {

constexpr int kBoxes = 32768;

// A box of the median cut: a range of histogram entries (those of the box,
// which the cuts keep together), its bounds and its weight.
struct Cut {
  int from = 0, to = 0;  // entries [from, to)
  uint64_t weight = 0;
  std::array<int, 3> low{}, high{};
  int Widest() const {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (high[size_t(a)] - low[size_t(a)] > high[size_t(axis)] - low[size_t(axis)]) axis = a;
    return axis;
  }
  int Range() const {
    const int a = Widest();
    return high[size_t(a)] - low[size_t(a)];
  }
};

struct Entry {
  std::array<uint8_t, 3> mean;  // the box's mean colour
  uint64_t count;
  int box;
};

void Bound(Cut& c, const std::vector<Entry>& entries) {
  c.low = {255, 255, 255};
  c.high = {0, 0, 0};
  c.weight = 0;
  for (int i = c.from; i < c.to; ++i) {
    const Entry& e = entries[size_t(i)];
    for (size_t a = 0; a < 3; ++a)
      c.low[a] = std::min(c.low[a], int(e.mean[a])), c.high[a] = std::max(c.high[a], int(e.mean[a]));
    c.weight += e.count;
  }
}

}  // namespace

ColourHistogram::ColourHistogram() : bins_(kBoxes) {}

void ColourHistogram::AddPixels(const uint8_t* rgb, size_t n) {
  // An odd step: samples do not fall into the same columns row after row.
  constexpr size_t kSamples = 256 * 1024;
  const size_t step = n > kSamples ? (n / kSamples) | 1 : 1;
  for (size_t i = 0; i < n; i += step) {
    const uint8_t* p = rgb + 3 * i;
    Add({p[0], p[1], p[2]});
  }
}

Palette ColourHistogram::MedianCut(int colours, std::vector<int16_t>* boxToIndex) const {
  colours = std::clamp(colours, 1, 256);
  std::vector<Entry> entries;
  for (int i = 0; i < kBoxes; ++i) {
    const Bin& b = bins_[size_t(i)];
    if (!b.count) continue;
    // Rounded means: the colours themselves when a box holds only one.
    entries.push_back({{uint8_t((b.r + b.count / 2) / b.count), uint8_t((b.g + b.count / 2) / b.count),
                        uint8_t((b.b + b.count / 2) / b.count)},
                       b.count,
                       i});
  }
  Palette p;
  if (entries.empty()) {
    p.count = 1;
    return p;
  }
  std::vector<Cut> cuts(1);
  cuts[0].to = int(entries.size());
  Bound(cuts[0], entries);
  while (int(cuts.size()) < colours) {
    // The box with the widest range (then the heaviest, then the first) is cut.
    int pick = -1;
    for (int i = 0; i < int(cuts.size()); ++i) {
      const Cut& c = cuts[size_t(i)];
      if (c.to - c.from < 2) continue;
      if (pick < 0) {
        pick = i;
        continue;
      }
      const Cut& best = cuts[size_t(pick)];
      if (c.Range() > best.Range() || (c.Range() == best.Range() && c.weight > best.weight)) pick = i;
    }
    if (pick < 0) break;  // every box holds one colour
    Cut& c = cuts[size_t(pick)];
    const size_t axis = size_t(c.Widest());
    // The weighted median along the axis from the weights of its values;
    // the entries up to it go left, the others right (at least one each
    // side: the range is not empty, so the lowest value goes left alone
    // at worst).
    std::array<uint64_t, 256> byValue{};
    for (int i = c.from; i < c.to; ++i) byValue[entries[size_t(i)].mean[axis]] += entries[size_t(i)].count;
    const uint64_t half = (c.weight + 1) / 2;
    uint64_t sum = 0;
    int median = c.low[axis];
    for (; median < c.high[axis]; ++median)
      if ((sum += byValue[size_t(median)]) >= half) break;
    if (median >= c.high[axis]) median = c.high[axis] - 1;
    const int at = int(std::stable_partition(entries.begin() + c.from, entries.begin() + c.to,
                                             [&](const Entry& e) { return e.mean[axis] <= median; }) -
                       entries.begin());
    Cut right;
    right.from = at, right.to = c.to;
    c.to = at;
    Bound(c, entries);
    Bound(right, entries);
    cuts.push_back(right);
  }
  p.count = int(cuts.size());
  if (boxToIndex) boxToIndex->assign(kBoxes, -1);
  for (size_t i = 0; i < cuts.size(); ++i) {
    uint64_t sum[3] = {0, 0, 0}, weight = 0;
    for (int k = cuts[i].from; k < cuts[i].to; ++k) {
      const Entry& e = entries[size_t(k)];
      for (size_t a = 0; a < 3; ++a) sum[a] += uint64_t(e.mean[a]) * e.count;
      weight += e.count;
    }
    p.colours[i] = {uint8_t((sum[0] + weight / 2) / weight), uint8_t((sum[1] + weight / 2) / weight),
                    uint8_t((sum[2] + weight / 2) / weight)};
  }
  // One refinement (a step of k-means): each box to the nearest of the
  // means, and the means of what each then holds. The cuts' straight edges
  // would otherwise show as bands across smooth gradients.
  std::vector<std::array<uint64_t, 4>> sums(size_t(p.count), {0, 0, 0, 0});
  const PaletteSearch first(p);
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    auto& s = sums[size_t(first({e.mean[0], e.mean[1], e.mean[2]}))];
    for (size_t a = 0; a < 3; ++a) s[a] += uint64_t(e.mean[a]) * e.count;
    s[3] += e.count;
  }
  for (int i = 0; i < p.count; ++i) {
    const auto& s = sums[size_t(i)];
    if (s[3])
      p.colours[size_t(i)] = {uint8_t((s[0] + s[3] / 2) / s[3]), uint8_t((s[1] + s[3] / 2) / s[3]),
                              uint8_t((s[2] + s[3] / 2) / s[3])};
  }
  if (boxToIndex) {
    const PaletteSearch refined(p);
    for (const Entry& e : entries) (*boxToIndex)[size_t(e.box)] = int16_t(refined({e.mean[0], e.mean[1], e.mean[2]}));
  }
  return p;
}

PaletteSearch::PaletteSearch(const Palette& p) : count_(p.count) {
  for (int i = 0; i < count_; ++i) order_[size_t(i)] = uint8_t(i);
  std::stable_sort(order_.begin(), order_.begin() + count_,
                   [&](uint8_t a, uint8_t b) { return p.colours[a].g < p.colours[b].g; });
  for (int i = 0; i < count_; ++i) sorted_[size_t(i)] = p.colours[order_[size_t(i)]];
  int k = 0;
  for (int v = 0; v < 256; ++v) {
    while (k < count_ && sorted_[size_t(k)].g < v) ++k;
    start_[size_t(v)] = uint16_t(k);
  }
}

int PaletteSearch::operator()(Rgb c) const {
  int best = 0, bestDistance = 1 << 30;
  auto consider = [&](int k) {
    const Rgb& e = sorted_[size_t(k)];
    const int dr = c.r - e.r, dg = c.g - e.g, db = c.b - e.b;
    const int d = dr * dr + dg * dg + db * db;
    const int i = order_[size_t(k)];
    if (d < bestDistance || (d == bestDistance && i < best)) bestDistance = d, best = i;
  };
  for (int hi = start_[c.g], lo = hi - 1; lo >= 0 || hi < count_;) {
    if (hi < count_) {
      const int dg = sorted_[size_t(hi)].g - c.g;
      if (dg * dg > bestDistance) hi = count_;
      else consider(hi++);
    }
    if (lo >= 0) {
      const int dg = c.g - sorted_[size_t(lo)].g;
      if (dg * dg > bestDistance) lo = -1;
      else consider(lo--);
    }
  }
  return best;
}

Rgb BoxCentre(int box) {
  return {uint8_t(((box >> 10) & 31) << 3 | 4), uint8_t(((box >> 5) & 31) << 3 | 4), uint8_t((box & 31) << 3 | 4)};
}

ColourSet::ColourSet(int limit) : limit_(std::clamp(limit, 0, 256)), slots_(kSlots, 0), indices_(kSlots, 0) {}

uint32_t ColourSet::Slot(Rgb c, uint32_t& key) const {
  key = (uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b) + 1;
  uint32_t slot = (key * 2654435761u) >> 22;  // 10 bits
  while (slots_[slot] && slots_[slot] != key) slot = (slot + 1) & (kSlots - 1);
  return slot;
}

bool ColourSet::Add(Rgb c) {
  if (over_) return false;
  uint32_t key;
  const uint32_t slot = Slot(c, key);
  if (slots_[slot]) return true;
  if (colours_.count == limit_) {
    over_ = true;
    return false;
  }
  slots_[slot] = key;
  indices_[slot] = uint8_t(colours_.count);
  colours_.colours[size_t(colours_.count++)] = c;
  return true;
}

bool ColourSet::AddPixels(const uint8_t* rgb, size_t n) {
  for (size_t i = 0; i < n; ++i, rgb += 3)
    if (!Add({rgb[0], rgb[1], rgb[2]})) return false;
  return true;
}

int ColourSet::IndexOf(Rgb c) const {
  uint32_t key;
  const uint32_t slot = Slot(c, key);
  return slots_[slot] ? indices_[slot] : -1;
}

Palette ColourSet::Colours() const { return colours_; }

}  // namespace gfx
